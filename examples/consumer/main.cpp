// Decodes a Kozinski stream and a Nemesis archive it carries with it, through the installed
// library, and checks what comes out; says which version of the library it runs with. Exits 0
// when both decode as expected.
#include <genesis/kozinski.h>
#include <genesis/nemesis.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

int main() {
  std::printf("genesis %s (headers %d.%d.%d)\n", genesis::version(), GENESIS_VERSION_MAJOR,
              GENESIS_VERSION_MINOR, GENESIS_VERSION_PATCH);

  // Two literals 'A' and 'B', a short copy of 4 bytes from 2 back, the end packet.
  const std::array<std::uint8_t, 8> kozinski_stream = {0x93, 0x00, 0x41, 0x42,
                                                       0xFE, 0xFF, 0xF8, 0x00};
  std::vector<std::uint8_t> output(1 << 20);  // as much as this program wants to decode
  const std::span<const std::uint8_t> image_span(kozinski_stream);
  const std::span<std::uint8_t> output_span(output);
  const std::int32_t start = 0;
  genesis::KozinskiResult r = genesis::decode_kozinski(image_span, start, output_span);
  if (r.status != genesis::Status::finished || r.decoded_length != 6) {
    std::printf("Kozinski: the stream did not decode.\n");
    return 1;
  }
  std::printf("Kozinski: %d bytes \"%.*s\", stream of %d bytes\n", r.decoded_length,
              r.decoded_length, reinterpret_cast<const char*>(output.data()),
              r.end_position - start);

  // One tile: runs of eight 0 nibbles (code 0) and eight 1 nibbles (code 1), taking turns.
  const std::array<std::uint8_t, 10> nemesis_archive = {
      0x00, 0x01,        // not XOR mode, 1 tile
      0x80, 0x71, 0x00,  // nibble 0: run of 8, code 0 (1 bit)
      0x81, 0x71, 0x01,  // nibble 1: run of 8, code 1 (1 bit)
      0xFF,              // end of the code table
      0x55};             // 0 1 0 1 0 1 0 1
  std::array<std::uint8_t, 32> tile{};
  const genesis::NemesisResult n = genesis::decode_nemesis(nemesis_archive, 0, tile);
  if (n.status != genesis::Status::finished || n.tile_count != 1 || n.decoded_length != 32) {
    std::printf("Nemesis: the archive did not decode.\n");
    return 1;
  }
  for (std::size_t row = 0; row < 8; ++row) {
    const std::uint8_t expected = row % 2 == 0 ? 0x00 : 0x11;
    for (std::size_t i = 0; i < 4; ++i) {
      if (tile[row * 4 + i] != expected) {
        std::printf("Nemesis: row %zu is not as expected.\n", row);
        return 1;
      }
    }
  }
  std::printf("Nemesis: %d tile of %d bytes, archive ending at byte %d\n", n.tile_count,
              n.decoded_length, n.end_position);
  return 0;
}
