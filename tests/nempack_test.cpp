/*
 * Runs the NEMPACK compressor as a separate process inside a temporary directory and checks what
 * it prints, its exit status and the files it leaves. The first test covers the usage text and
 * each input it refuses. The others feed tiles from art() through NEMPACK and then hand the
 * archive to GORVELT, or to BRATHUSK inside a larger image, to show that the tiles come back byte
 * for byte.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string NEMPACK = std::string(TOOLS_DIR) + "/NEMPACK";
const std::string GORVELT = std::string(TOOLS_DIR) + "/GORVELT";
const std::string BRATHUSK = std::string(TOOLS_DIR) + "/BRATHUSK";

const std::string USAGE =
    "Compresses art tiles into an archive in the Nemesis compression format.\n\nNEMPACK infile outfile\ninfile:\t\tThe file of tiles to compress: 32 bytes a tile, at most 32767 tiles.\noutfile:\tThe name of the file to create containing the archive.\n\n";

// Builds `tiles` 32-byte tiles from a generator seeded with `seed`, so a given seed always gives
// the same art. About one byte in five picks a new colour from 0 to 5, and each byte repeats that
// colour in both nibbles (3 gives 0x33). The result has runs of equal bytes for the compressor to
// pack.
Bytes art(std::size_t tiles, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(tiles * 32);
  unsigned colour = 0;
  for (std::uint8_t& byte : bytes) {
    if (random() % 5 == 0) colour = static_cast<unsigned>(random() % 6);
    byte = static_cast<std::uint8_t>(colour * 0x11);
  }
  return bytes;
}

TEST(Nempack, UsageAndInputsItRefuses) {
  TempDir dir;
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"in.bin"}, {"a", "b", "c"}}) {
    const ProgramRun run = run_program(NEMPACK, arguments, dir.path());
    EXPECT_EQ(run.out, USAGE);
    // A refusal and the usage text both end with status 255.
    EXPECT_EQ(run.status, 255);
  }
  struct Case {
    Bytes input;
    std::string out;
  };
  const Case cases[] = {
      {{}, "The source file holds no tiles.\n\n"},
      {Bytes(1000, 1),
       "The source file holds 1000 bytes, not a whole number of 32-byte tiles.\n\n"},
      {Bytes(32 * 32768, 1),
       "The source file holds 32768 tiles: an archive holds at most 32767.\n\n"},
  };
  for (const Case& c : cases) {
    dir.write("in.bin", c.input);
    // A stale output file is written first, so the final check shows that a refused input leaves
    // it untouched.
    dir.write("out.nem", {'o', 'l', 'd'});
    const ProgramRun run = run_program(NEMPACK, {"in.bin", "out.nem"}, dir.path());
    EXPECT_EQ(run.out, "Compressing file......\tError!\n\n" + c.out);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("out.nem"), (Bytes{'o', 'l', 'd'}));
  }
  const ProgramRun missing = run_program(NEMPACK, {"missing.bin", "out.nem"}, dir.path());
  EXPECT_EQ(missing.out,
            "Compressing file......\tError!\n\n"
            "Could not open the source file missing.bin.\n\n");
  EXPECT_EQ(missing.status, 255);
}

// NEMPACK then GORVELT gives the tiles back; GORVELT's compressed size is the file NEMPACK wrote.
TEST(Nempack, GorveltDecodesWhatItWritesAndTheReportSaysSo) {
  TempDir dir;
  // Tile counts run from a single tile up to the largest count allowed, and each count is also
  // used as its own seed.
  for (const std::size_t tiles : {1u, 16u, 2047u, 32767u}) {
    const Bytes data = art(tiles, static_cast<unsigned>(tiles));
    dir.write("art.bin", data);
    const ProgramRun packed = run_program(NEMPACK, {"art.bin", "art.nem"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.out;
    const Bytes archive = dir.read("art.nem");
    const auto size = static_cast<unsigned>(archive.size());
    const std::string expected =
        "Compressing file......\tDone!\n\nart.bin successfully compressed into file art.nem\n\n"
        "Original filesize:\t0x" +
        hex(data.size()) + "\t\t" + std::to_string(data.size()) + "\nCompressed filesize:\t0x" +
        hex(size) + "\t\t" + std::to_string(size) + "\nTiles:\t\t\t0x" + hex(tiles) + "\t\t" +
        std::to_string(tiles) + "\nXOR mode:\t\t" + ((archive[0] & 0x80) != 0 ? "yes" : "no") +
        "\nCompression rate:\t";
    // Only the report up to "Compression rate:\t" is compared, because the rate itself is not
    // computed here.
    EXPECT_EQ(packed.out.substr(0, expected.size()), expected);
    EXPECT_EQ(packed.err, "");

    const ProgramRun unpacked = run_program(GORVELT, {"art.nem", "back.bin", "0"}, dir.path());
    ASSERT_EQ(unpacked.status, 0) << unpacked.out;
    EXPECT_EQ(dir.read("back.bin"), data) << tiles;
    EXPECT_NE(unpacked.out.find("Compressed file size:\t\t0x" + hex(size) + "\t\t" +
                                std::to_string(size) + "\n"),
              std::string::npos)
        << unpacked.out;
  }
}

// Written into an image, an archive of NEMPACK's is found and extracted by BRATHUSK.
TEST(Nempack, BrathuskFindsItsArchivesInAnImage) {
  TempDir dir;
  const Bytes data = art(300, 9);
  dir.write("art.bin", data);
  ASSERT_EQ(run_program(NEMPACK, {"art.bin", "art.nem"}, dir.path()).status, 0);
  // The archive is inserted into the image rather than overwriting it, so it starts at 0x1000 with
  // 0x1000 zero bytes before it.
  Bytes image(0x2000, 0x00);
  const Bytes archive = dir.read("art.nem");
  image.insert(image.begin() + 0x1000, archive.begin(), archive.end());
  dir.write("game.bin", image);
  const ProgramRun run = run_program(BRATHUSK, {"game.bin", "-n"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  // BRATHUSK names the extracted file after the archive's offset, written as eight hex digits.
  EXPECT_EQ(dir.read("game/00001000.smd"), data);
}

}  // namespace
