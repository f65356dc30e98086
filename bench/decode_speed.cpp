// Decoding speed of an archive file, natively, for comparison with the WebAssembly module
// (web/bench/decode_speed.mjs, which decodes through the module's JavaScript API in node): the
// library's decoder into an output area made once.
//   build-bench/bench/decode_speed FORMAT FILE
// FORMAT is kozinski, kozinski-moduled, enigma, nemesis or crackers; the archive starts the file.
// Prints the decoded bytes and the best speed over a second of passes, in MB/s (10^6 bytes).
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "genesis/crackers.h"
#include "genesis/enigma.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"
#include "rom/rom.h"

using namespace genesis;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("decode_speed FORMAT FILE\n");
    return 1;
  }
  const std::optional<rom::Format> format = rom::format_named(argv[1]);
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> archive((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
  if (!format || archive.empty()) {
    std::printf("No format %s, or no file %s.\n", argv[1], argv[2]);
    return 1;
  }
  std::vector<std::uint8_t> output((std::size_t{1} << 20) + 4096);
  // One decoding: the decoded bytes, or -1.
  auto decode = [&]() -> long {
    switch (*format) {
      case rom::Format::kozinski: {
        const KozinskiResult r = decode_kozinski(archive, 0, output);
        return r.status == Status::finished ? r.decoded_length : -1;
      }
      case rom::Format::kozinski_moduled: {
        const KozinskiModuledResult r = decode_kozinski_moduled(archive, 0, output);
        return r.status == Status::finished ? r.decoded_length : -1;
      }
      case rom::Format::enigma: {
        const EnigmaResult r = decode_enigma(archive, 0, output);
        return r.status == Status::finished ? r.decoded_length : -1;
      }
      case rom::Format::nemesis: {
        const NemesisResult r = decode_nemesis(archive, 0, output);
        return r.status == Status::finished ? r.decoded_length : -1;
      }
      case rom::Format::crackers: {
        const CrackersArchiveHeader header = read_module_count(archive, 0);
        long total = 0;
        std::int32_t at = header.first_module;
        for (std::int32_t m = 0; m < header.module_count; ++m) {
          const CrackersResult r = decode_crackers(archive, at, output);
          if (r.status != Status::finished) return -1;
          total += r.decoded_length;
          at = r.end_position;
        }
        return total;
      }
    }
    return -1;
  };
  const auto start = std::chrono::steady_clock::now();
  double best = 1e30;
  std::size_t decoded = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(1)) {
    const auto pass = std::chrono::steady_clock::now();
    const long length = decode();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pass).count();
    if (length < 0) {
      std::printf("%s does not decode as %s.\n", argv[2], argv[1]);
      return 1;
    }
    decoded = static_cast<std::size_t>(length);
    if (seconds < best) best = seconds;
  }
  std::printf("%s\t%zu\t%.0f\n", argv[1], decoded, static_cast<double>(decoded) / best / 1e6);
  return 0;
}
