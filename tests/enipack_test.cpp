/*
 * Runs the ENIPACK tool as a separate program in a temporary directory and checks it from outside.
 * The first test covers its usage text and the inputs it refuses: an odd byte count, too many
 * words and a missing file. In each refusal an existing output file must keep its contents. The
 * second test checks that seeded pseudo-random word files go through ENIPACK and come back
 * unchanged through QUIRNOL. It also checks that each stream is no larger than VOLSKAR's, and that
 * the report gives the sizes in hex and decimal.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string ENIPACK = std::string(TOOLS_DIR) + "/ENIPACK";
const std::string VOLSKAR = std::string(TOOLS_DIR) + "/VOLSKAR";
const std::string QUIRNOL = std::string(TOOLS_DIR) + "/QUIRNOL";

const std::string USAGE =
    "Compresses a file of 16-bit words into the smallest stream in the Enigma compression\nformat that its search finds.\n\nENIPACK infile outfile [<options>]\ninfile:\t\tThe file of words (a plane map, a level), high byte first.\noutfile:\tThe name of the file to create containing the stream.\n\n<options>\n-p\tTake the words from a special stage in the extended 16 KB form.\n\n";

// Builds `words` big-endian words, the high byte first as the usage text asks. About a third of
// the words are zero and the rest are 0x2000 with a low part below 90. Word 77, when it is not
// zero, also carries 0x8000. The first draw picks zero or not and a second draw gives the value,
// so a seed always gives the same file.
Bytes map_bytes(std::size_t words, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes;
  for (std::size_t i = 0; i < words; ++i) {
    const std::uint16_t word =
        random() % 3 == 0
            ? 0
            : static_cast<std::uint16_t>(0x2000 | (random() % 90)) | (i == 77 ? 0x8000 : 0);
    bytes.insert(bytes.end(),
                 {static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)});
  }
  return bytes;
}

TEST(Enipack, UsageAndWhatItRefuses) {
  TempDir dir;
  // A single argument is too few, so the run prints the usage text and does nothing more.
  EXPECT_EQ(run_program(ENIPACK, {"map.bin"}, dir.path()).out, USAGE);
  dir.write("odd.bin", Bytes(7, 1));
  dir.write("out.eni", {'o', 'l', 'd'});
  const ProgramRun odd = run_program(ENIPACK, {"odd.bin", "out.eni"}, dir.path());
  EXPECT_EQ(odd.out,
            "Compressing file......\tError!\n\n"
            "The source file holds 7 bytes, an odd number: it is not a file of 16-bit words.\n\n");
  EXPECT_EQ(odd.status, 255);
  // The refused run leaves the earlier output contents in place.
  EXPECT_EQ(dir.read("out.eni"), (Bytes{'o', 'l', 'd'}));
  // More words than QUIRNOL's output area holds: the stream could not be decoded.
  dir.write("long.bin", Bytes(0x100002, 1));
  const ProgramRun long_run = run_program(ENIPACK, {"long.bin", "out.eni"}, dir.path());
  EXPECT_EQ(
      long_run.out,
      "Compressing file......\tError!\n\nThe source file holds 1048578 bytes of words: QUIRNOL decodes a stream to at most 1048576 (0x100000).\n\n");
  EXPECT_EQ(dir.read("out.eni"), (Bytes{'o', 'l', 'd'}));
  // A missing input is refused with the same status, 255, as an odd one.
  const ProgramRun missing = run_program(ENIPACK, {"missing.bin", "out.eni"}, dir.path());
  EXPECT_EQ(missing.out,
            "Compressing file......\tError!\n\n"
            "Could not open the source file missing.bin.\n\n");
  EXPECT_EQ(missing.status, 255);
}

// ENIPACK then QUIRNOL gives the words back; the stream is never larger than VOLSKAR's, and the
// report says by how much it is smaller.
TEST(Enipack, QuirnolDecodesWhatItWritesAndVolskarsIsNeverSmaller) {
  TempDir dir;
  // Four seeds give inputs of 1000, 1300, 1600 and 1900 words.
  for (unsigned seed = 0; seed < 4; ++seed) {
    const Bytes map = map_bytes(1000 + 300 * seed, seed);
    dir.write("map.bin", map);
    const ProgramRun packed = run_program(ENIPACK, {"map.bin", "map.enp"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.out;
    ASSERT_EQ(run_program(VOLSKAR, {"map.bin", "map.eni"}, dir.path()).status, 0);
    const std::size_t smallest = dir.read("map.enp").size();
    const std::size_t greedy = dir.read("map.eni").size();
    EXPECT_LE(smallest, greedy);
    // ENIPACK's report names VOLSKAR's stream the greedy one; each size is printed in hex and in
    // decimal, and the saving is their difference.
    const std::string sizes = "Compressed filesize:\t0x" + hex(smallest) + "\t\t" +
                              std::to_string(smallest) + "\nGreedy stream:\t\t0x" + hex(greedy) +
                              "\t\t" + std::to_string(greedy) + "\nSmaller by:\t\t0x" +
                              hex(greedy - smallest) + "\t\t" + std::to_string(greedy - smallest) +
                              "\n";
    EXPECT_NE(packed.out.find(sizes), std::string::npos) << packed.out;
    ASSERT_EQ(run_program(QUIRNOL, {"map.enp", "back.bin", "0"}, dir.path()).status, 0);
    // The decoded words must equal the input byte for byte.
    EXPECT_EQ(dir.read("back.bin"), map);
  }
  // -p: the special stage form, read as VOLSKAR -p reads it, and written back by QUIRNOL -p.
  Bytes form(0x4000, 0);
  // Fills a 64 by 64 block starting at 0x1000, with rows 128 bytes apart and 32 bytes in, using
  // values 0 to 6; the rest of the 16 KB stays zero.
  for (std::size_t row = 0; row < 64; ++row) {
    for (std::size_t i = 0; i < 64; ++i)
      form[0x1000 + row * 128 + 32 + i] = static_cast<std::uint8_t>((row * 3 + i / 4) % 7);
  }
  dir.write("stage.bin", form);
  ASSERT_EQ(run_program(ENIPACK, {"stage.bin", "stage.enp", "-p"}, dir.path()).status, 0);
  ASSERT_EQ(run_program(QUIRNOL, {"stage.enp", "back.bin", "0", "-p"}, dir.path()).status, 0);
  // QUIRNOL -p must give back the whole 16 KB form, zeros included.
  EXPECT_EQ(dir.read("back.bin"), form);
}

}  // namespace
