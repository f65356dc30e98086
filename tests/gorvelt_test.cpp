/*
 * Runs the GORVELT decompressor as a separate program on small handmade archives and on ones built
 * by compress_nemesis. It checks the usage text, the missing-input text, the full success report
 * and what -p and -f change. It also checks each decoder error code with its text, and archives
 * that run past the end of the file. Every failing run must end with status 255 and leave no
 * output file behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/nemesis_archive.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string GORVELT = std::string(TOOLS_DIR) + "/GORVELT";

const std::string USAGE =
    "Decompresses art tiles for the Genesis that have been compressed with Nemesis\ncompression.\n\nGORVELT infile outfile offset [<options>]\ninfile:\t\tThe file containing the archive.\noutfile:\tThe name of the file to create containing the decompressed data.offset:\t\tThe location of the archive in the source file.\n\n<options>\n-p\tAdd padding to file. Use this to get around the access violation error\n\tin TLP.\n-f\tForce the decompressor to attempt a decompression of an archive that\n\tappears to be invalid. Note that this could cause the program to crash\n\ton incorrect offsets. Provided in case it comes in handy. Only use this\n\tif you really know what you're doing.\n\n";
// Progress prefixes for the two stages. A failure's text starts with the prefix of the stage it
// reached, followed by "Error!".
const std::string DICTIONARY = "Decompressing dictionary....\t";
const std::string DECODING = "Decompressing file....\t\t";

// One tile of zeros: eight 1-bit codes of runs of 8.
const Bytes EXAMPLE = {0x00, 0x01, 0x80, 0x71, 0x00, 0xFF, 0x00, 0x00, 0x00};
// Nine archive bytes decode to 32, one tile, so the rate is (32 − 9) / 32 = 71.875%, printed as
// 71.88%. The location is the archive's start and the offset just past its end.
const std::string EXAMPLE_REPORT = DICTIONARY + "Done!\n" + DECODING +
                                   "Done!\n\n"
                                   "Archive in rom.bin successfully extracted to file art.bin.\n\n"
                                   "Compressed file size:\t\t0x9\t\t9\n"
                                   "Uncompressed file size:\t\t0x20\t\t32\n"
                                   "Blocks extracted:\t\t0x1\t\t1\n"
                                   "Location in file:\t\t0x0 - 0x9\n"
                                   "Compression rate:\t\t71.88%\n\n";

// Runs with `dir` as the working directory, so relative file names resolve inside it.
ProgramRun gorvelt(const TempDir& dir, const std::vector<std::string>& arguments) {
  return run_program(GORVELT, arguments, dir.path());
}

TEST(Gorvelt, TooFewArgumentsOrNoInput) {
  TempDir dir;
  ProgramRun run = gorvelt(dir, {"rom.bin", "art.bin"});
  EXPECT_EQ(run.out, USAGE);
  EXPECT_EQ(run.status, 255);
  // This message has no trailing newline.
  run = gorvelt(dir, {"missing.bin", "art.bin", "0"});
  EXPECT_EQ(run.out, "\nInvalid rom filename!");
  EXPECT_EQ(run.status, 255);
  // Neither run creates any file in the directory.
  EXPECT_TRUE(dir.names().empty());
}

TEST(Gorvelt, WorkedExampleWithAndWithoutPadding) {
  struct Case {
    std::vector<std::string> options;
    std::size_t padding;
  };
  // Only lower-case -p pads. Upper-case -P and -F change nothing, an unknown -x is ignored, and a
  // repeated -p pads just once, by 8192 bytes.
  for (const Case& c :
       {Case{{}, 0}, Case{{"-p"}, 8192}, Case{{"-P", "-F"}, 0}, Case{{"-x", "-p", "-p"}, 8192}}) {
    TempDir dir;
    dir.write("rom.bin", EXAMPLE);
    std::vector<std::string> arguments = {"rom.bin", "art.bin", "0"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const ProgramRun run = gorvelt(dir, arguments);
    EXPECT_EQ(run.out, EXAMPLE_REPORT);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("art.bin"), Bytes(c.padding + 32, 0));
  }
}

TEST(Gorvelt, TileCountZeroWritesOnlyThePadding) {
  for (bool padding : {false, true}) {
    TempDir dir;
    // Compared with EXAMPLE, one byte differs and the last byte is gone. The report shows zero
    // blocks and an uncompressed size of 0, so the rate, which would divide by it, is n/a.
    dir.write("rom.bin", {0x00, 0x00, 0x80, 0x71, 0x00, 0xFF, 0x00, 0x00});
    std::vector<std::string> arguments = {"rom.bin", "art.bin", "0"};
    if (padding) arguments.push_back("-p");
    const ProgramRun run = gorvelt(dir, arguments);
    EXPECT_EQ(run.out, DICTIONARY + "Done!\n" + DECODING +
                           "Done!\n\n"
                           "Archive in rom.bin successfully extracted to file art.bin.\n\n"
                           "Compressed file size:\t\t0x8\t\t8\n"
                           "Uncompressed file size:\t\t0x0\t\t0\n"
                           "Blocks extracted:\t\t0x0\t\t0\n"
                           "Location in file:\t\t0x0 - 0x8\n"
                           "Compression rate:\t\tn/a\n\n");
    EXPECT_EQ(run.status, 0);
    // Without -p the output is an empty file; with -p it is the 8192 bytes of padding alone.
    EXPECT_EQ(dir.read("art.bin").size(), padding ? 8192u : 0u);
  }
}

TEST(Gorvelt, EveryFaultPrintsItsMessageAndLeavesNoFile) {
  struct Case {
    Bytes archive;
    std::string out;
  };
  // The first six faults are found while the dictionary is read, with codes from 0xFFFFFFFF down
  // to 0xFFFFFFFA. The last fault is found while decoding and reuses 0xFFFFFFFF for a different
  // fault.
  const Case cases[] = {
      {{0x00, 0x01, 0x71, 0x00, 0xFF},
       DICTIONARY +
           "Error!\n\nError code 0xFFFFFFFF\nAn attempt to write an entry was made before the writevalue was initialised\n\n"},
      {{0x00, 0x01, 0x80, 0xFF, 0x00, 0xFF},
       DICTIONARY + "Error!\n\nError code 0xFFFFFFFE\nAn invalid writecount was encountered\n\n"},
      {{0x00, 0x01, 0x80, 0x70, 0x00, 0xFF},
       DICTIONARY + "Error!\n\nError code 0xFFFFFFFD\nPacket size of 0 encountered\n\n"},
      {{0x00, 0x01, 0x80, 0x79, 0x00, 0xFF},
       DICTIONARY + "Error!\n\nError code 0xFFFFFFFC\nPacket size greater than 8 encountered\n\n"},
      {{0x00, 0x01, 0x80, 0x72, 0x04, 0xFF},
       DICTIONARY +
           "Error!\n\nError code 0xFFFFFFFB\nSignificant bits of the buffer offset were discarded\n\n"},
      {{0x00, 0x01, 0x80, 0x71, 0x00, 0x72, 0x01, 0xFF},
       DICTIONARY +
           "Error!\n\nError code 0xFFFFFFFA\nA single location in the dictionary was referanced more than once\n\n"},
      {{0x00, 0x01, 0x80, 0x71, 0x00, 0xFF, 0x80, 0x00, 0x00},
       DICTIONARY + "Done!\n" + DECODING +
           "Error!\n\nError code 0xFFFFFFFF\nA referance was made to an uninitialised dictionary entry\n\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Bytes rom = c.archive;
    // Sixteen trailing zeros keep the decoder inside the file, so the message is the fault's own
    // and not the outside-the-file one.
    rom.resize(rom.size() + 16, 0x00);
    dir.write("rom.bin", rom);
    const ProgramRun run = gorvelt(dir, {"rom.bin", "art.bin", "0"});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.status, 255);
    // A failed run leaves no output file.
    EXPECT_FALSE(dir.exists("art.bin"));
  }
}

TEST(Gorvelt, ForceRelaxesAllButTheDoubleClaim) {
  TempDir dir;
  // No marker before the first entry: with -f its write value is 15, a tile of 0xFF.
  dir.write("rom.bin", {0x00, 0x01, 0x71, 0x00, 0xFF, 0x00, 0x00, 0x00});
  ProgramRun run = gorvelt(dir, {"rom.bin", "art.bin", "0", "-f"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(dir.read("art.bin"), Bytes(32, 0xFF));

  // An empty entry met under -f reads as sixteen 15s per 15-bit code.
  dir.write("rom.bin", {0x00, 0x01, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  run = gorvelt(dir, {"rom.bin", "art.bin", "0", "-f"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(dir.read("art.bin"), Bytes(32, 0xFF));

  // This is the archive of the sixth fault case: with -f too the double claim still fails. Writing
  // to a new name means an art.bin left by the earlier runs cannot hide a file written here.
  dir.write("rom.bin", {0x00, 0x01, 0x80, 0x71, 0x00, 0x72, 0x01, 0xFF, 0, 0, 0});
  run = gorvelt(dir, {"rom.bin", "art2.bin", "0", "-f"});
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(dir.exists("art2.bin"));
}

TEST(Gorvelt, ArchivesOutsideTheFileFailOnTheOpenProgressLine) {
  // Four tiles of 32 bytes each, filled with i * 7 / 3 truncated to a byte.
  Bytes tiles(32 * 4);
  for (std::size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<std::uint8_t>(i * 7 / 3);
  const Bytes archive = compress_nemesis(tiles, false);
  const std::string outside = "Error!\n\nThe archive runs outside the file: the byte at 0x";
  struct Case {
    Bytes rom;
    std::string offset;
    std::string out;  // its start: the decoder's position is checked in memory
  };
  // The four cases are these. Offset FFFFFFFF is reported as it is. Starting at the last byte
  // makes the first missing byte the one at archive.size(). A 5-byte cut fails at byte 5. Dropping
  // the last six bytes lets the dictionary finish, and decoding then fails at a position that
  // isn't fixed here.
  const Case cases[] = {
      {archive, "FFFFFFFF", DICTIONARY + outside + "FFFFFFFF is not in it.\n\n"},
      {archive, hex(archive.size() - 1),
       DICTIONARY + outside + hex(archive.size()) + " is not in it.\n\n"},
      {Bytes(archive.begin(), archive.begin() + 5), "0",
       DICTIONARY + outside + "5 is not in it.\n\n"},
      {Bytes(archive.begin(), archive.end() - 6), "0", DICTIONARY + "Done!\n" + DECODING + outside},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("rom.bin", c.rom);
    const ProgramRun run = gorvelt(dir, {"rom.bin", "art.bin", c.offset});
    // Only the start of the output is compared, since the last case's position is left open.
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out);
    EXPECT_EQ(run.status, 255);
    EXPECT_FALSE(dir.exists("art.bin"));
  }
  // The complete archive ending at the file's last byte decodes.
  TempDir dir;
  // The same archive, complete and ending at the file's last byte, decodes back to `tiles`.
  dir.write("rom.bin", archive);
  const ProgramRun run = gorvelt(dir, {"rom.bin", "art.bin", "0"});
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(dir.read("art.bin"), tiles);
}

}  // namespace
