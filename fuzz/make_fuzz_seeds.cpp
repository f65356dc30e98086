// Writes seed corpora for the fuzz targets, made by the test-only builders:
//   make_fuzz_seeds FOLDER   (one sub-folder per target)
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/crackers_module.h"
#include "support/enigma_stream.h"
#include "support/kozinski_stream.h"
#include "support/nemesis_archive.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Makes folder/target if needed and writes the bytes as seed_n. A file that can't be opened is
// skipped without a word, and empty bytes still leave an empty seed file.
void write_seed(const std::filesystem::path& folder, const std::string& target, int n,
                const Bytes& bytes) {
  std::filesystem::create_directories(folder / target);
  const std::filesystem::path path = folder / target / ("seed_" + std::to_string(n));
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// The two leading bytes by which a target that takes an output area size chooses it (see
// output_area.h): the full area, or a small one of `size` bytes.
Bytes with_area(const Bytes& image, int size = -1) {
  // A negative size gives 0x80 0x00, whose set top bit asks split_fuzz_input for the full area.
  // Any other size goes big-endian: 40 gives 0x00 0x28.
  Bytes input = size < 0
                    ? Bytes{0x80, 0x00}
                    : Bytes{static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
  input.insert(input.end(), image.begin(), image.end());
  return input;
}

// Gives deterministic bytes, each a multiple of 0x11, held for runs of 3 + seed % 5, so the
// compressors find matches. Seed 0 gives runs of 3: 00 00 00 11 11 11 00 00 00…
Bytes pattern(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] =
        static_cast<std::uint8_t>(((i / (3 + seed % 5)) * (seed | 1)) % (2 + seed % 7) * 0x11);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  // Exactly one argument, the folder, is taken; anything else returns 1.
  if (argc != 2) return 1;
  const std::filesystem::path folder = argv[1];
  for (unsigned i = 0; i < 8; ++i) {
    const Bytes data = pattern(64 + i * 100, i);
    // Odd seeds ask for an area i bytes smaller than the data, so the decoder reaches output_full.
    write_seed(
        folder, "fuzz_kozinski", static_cast<int>(i),
        with_area(compress_kozinski(data), i % 2 == 0 ? -1 : static_cast<int>(data.size() - i)));
    write_seed(folder, "fuzz_enigma_round_trip", static_cast<int>(i), data);
    write_seed(folder, "fuzz_kozinski_round_trip", static_cast<int>(i), data);
    write_seed(folder, "fuzz_kozinski_moduled_round_trip", static_cast<int>(i), data);
    write_seed(folder, "fuzz_kozinski_moduled", static_cast<int>(i),
               with_area(compress_kozinski_moduled(pattern(64 + i * 1200, i)), -1));
    write_seed(folder, "fuzz_crackers_round_trip", static_cast<int>(i), data);
    write_seed(folder, "fuzz_enigma_smallest", static_cast<int>(i), data);
    write_seed(folder, "fuzz_nemesis_round_trip", static_cast<int>(i),
               pattern(32 * (1 + i * 3), i));
    write_seed(folder, "fuzz_nemesis", static_cast<int>(i),
               compress_nemesis(pattern(32 * (1 + i), i), i % 2 == 1));

    Bytes image = pattern(300, i + 1);
    const Bytes archive = compress_nemesis(pattern(32 * (1 + i), i + 3), i % 2 == 0);
    // The archive goes in at offset 100, which is even, as the scan target demands of every offset
    // it finds.
    image.insert(image.begin() + 100, archive.begin(), archive.end());
    write_seed(folder, "fuzz_nemesis_scan", static_cast<int>(i), image);

    EnigmaStreamWriter enigma(genesis::EnigmaHeader{
        static_cast<std::uint8_t>(1 + i), static_cast<std::uint8_t>(i * 3 % 32),
        static_cast<std::uint16_t>(i * 100), static_cast<std::uint16_t>(i)});
    enigma.incrementing(3)
        .common(1 + i)
        .repeat(4, static_cast<std::uint16_t>(i))
        .ascending(5, 1)
        .descending(2, 3);
    enigma.list({1, 0, static_cast<std::uint16_t>(i)}).end();
    write_seed(folder, "fuzz_enigma_decode", static_cast<int>(i),
               with_area(enigma.bytes(), i % 2 == 0 ? -1 : static_cast<int>(40 + i)));

    std::vector<Bytes> modules;
    // The loop makes one to three modules, as m runs from 0 to i % 3.
    for (unsigned m = 0; m <= i % 3; ++m) {
      CrackersModuleBuilder module(static_cast<std::uint16_t>(m * 0x400), (i + m) % 4);
      for (std::uint8_t b : pattern(6 + m * 5, i + m)) module.literal(b);
      module.reference(1, 2).reference(3, 2).literal(9);
      modules.push_back(module.bytes());
    }
    write_seed(
        folder, "fuzz_crackers", static_cast<int>(i),
        with_area(crackers_archive(modules), i % 2 == 0 ? -1 : static_cast<int>(100 + 8 * i)));
  }
  return 0;
}
