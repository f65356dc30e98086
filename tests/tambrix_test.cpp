/*
 * Runs the built TAMBRIX program as a child process in a fresh temporary directory and checks its
 * console text, exit status and output file. Each test writes an image holding a Kozinski stream,
 * usually placed by rom_with at 0x100 behind filler bytes, then runs the program with infile,
 * outfile and offset. Standard output is compared with the exact text expected. Failures must exit
 * with 255, the shell's view of -1, and must leave either no output file or an existing one
 * unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/kozinski_stream.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string TAMBRIX = std::string(TOOLS_DIR) + "/TAMBRIX";

// The usage text must match byte for byte, tabs and the closing blank line included.
const std::string USAGE =
    "Decompresses an archive compressed using the Kozinski compression format.\n\nTAMBRIX infile outfile offset\ninfile:\t\tThe name of the file containing the archive.\noutfile:\tThe name of the file to create containing the extracted data.\noffset:\t\tThe location of the archive in the source file.\n\n";
// Printed before decoding starts: success appends Done! to the same line and failure appends
// Error!.
const std::string PROGRESS = "Decompressing archive....\t";

// The worked example: ABABAB in eight bytes.
const Bytes EXAMPLE = {0x93, 0x00, 0x41, 0x42, 0xFE, 0xFF, 0xF8, 0x00};

// Builds an image of at + stream.size() bytes, with 0xEE filler up to `at` and then the stream.
// For EXAMPLE at the default 0x100 that is 0x108 bytes, the range the report shows as 0x100 -
// 0x108.
Bytes rom_with(const Bytes& stream, std::size_t at = 0x100) {
  Bytes rom(at + stream.size(), 0xEE);
  std::copy(stream.begin(), stream.end(), rom.begin() + static_cast<long>(at));
  return rom;
}

// Standard input is closed and the temporary directory is the working directory, so relative names
// such as rom.bin resolve there.
ProgramRun tambrix(const TempDir& dir, const std::vector<std::string>& arguments) {
  return run_program(TAMBRIX, arguments, dir.path());
}

TEST(Tambrix, WrongArgumentCountPrintsOnlyTheUsage) {
  TempDir dir;
  dir.write("rom.bin", rom_with(EXAMPLE));
  // The program takes exactly three arguments. Zero, two and four arguments each give the usage
  // alone, status 255, and no file beyond rom.bin.
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {}, {"rom.bin", "out.bin"}, {"rom.bin", "out.bin", "100", "-p"}}) {
    const ProgramRun run = tambrix(dir, arguments);
    EXPECT_EQ(run.out, USAGE);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(dir.names(), std::vector<std::string>{"rom.bin"});
  }
}

TEST(Tambrix, MissingInputPrintsOnlyItsText) {
  TempDir dir;
  const ProgramRun run = tambrix(dir, {"missing.bin", "out.bin", "0"});
  // The text has no trailing newline, and no output file is created when the input can't be
  // opened.
  EXPECT_EQ(run.out, "\n\nInvalid rom filename!");
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(dir.exists("out.bin"));
}

TEST(Tambrix, WorkedExampleReportsAndWritesABABAB) {
  // The rate is (6 - 8) / 6 = -33.33%, negative because the stream is larger than what it decodes
  // to.
  const std::string report = PROGRESS +
                             "Done!\n\n"
                             "Archive in rom.bin successfully extracted to file out.bin.\n\n"
                             "Compressed filesize:\t0x8\t\t8\n"
                             "Uncompressed filesize:\t0x6\t\t6\n"
                             "Location of archive:\t0x100 - 0x108\n"
                             "Compression rate:\t-33.33%\n\n";
  // All three spellings of the offset must mean 0x100, so the same report is expected for each.
  for (const char* offset : {"100", "0x100", "1x100"}) {
    TempDir dir;
    dir.write("rom.bin", rom_with(EXAMPLE));
    const ProgramRun run = tambrix(dir, {"rom.bin", "out.bin", offset});
    EXPECT_EQ(run.out, report) << offset;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("out.bin"), Bytes({'A', 'B', 'A', 'B', 'A', 'B'}));
  }
}

TEST(Tambrix, OffsetsFollowTheHexadecimalRule) {
  struct Case {
    const char* argument;
    std::size_t at;
  };
  // Each argument is paired with the position the program is expected to read from it. The stream
  // is placed exactly there, so only that reading decodes six bytes with status 0.
  for (const Case& c : {Case{"1F", 0x1F}, Case{"0x1f", 0x1F}, Case{"0X1F", 0x81F}, Case{"1G", 0x10},
                        Case{"x", 8}, Case{"", 0}}) {
    TempDir dir;
    dir.write("rom.bin", rom_with(EXAMPLE, c.at));
    const ProgramRun run = tambrix(dir, {"rom.bin", "out.bin", c.argument});
    EXPECT_EQ(run.status, 0) << c.argument << "\n" << run.out;
    EXPECT_EQ(dir.read("out.bin").size(), 6u) << c.argument;
  }
}

TEST(Tambrix, EmptyArchiveWritesAnEmptyFileAndNoRateFigure) {
  TempDir dir;
  dir.write("rom.bin", rom_with({0x02, 0x00, 0xFF, 0xF8, 0x00}));
  const ProgramRun run = tambrix(dir, {"rom.bin", "out.bin", "100"});
  // With 0 decoded bytes the rate has no denominator, so n/a is printed instead of a percentage.
  EXPECT_EQ(run.out, PROGRESS +
                         "Done!\n\n"
                         "Archive in rom.bin successfully extracted to file out.bin.\n\n"
                         "Compressed filesize:\t0x5\t\t5\n"
                         "Uncompressed filesize:\t0x0\t\t0\n"
                         "Location of archive:\t0x100 - 0x105\n"
                         "Compression rate:\tn/a\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(dir.exists("out.bin"));
  EXPECT_TRUE(dir.read("out.bin").empty());
}

TEST(Tambrix, DecodeErrorsPrintTheirTextAndLeaveAnExistingFileAsItWas) {
  struct Case {
    Bytes stream;
    std::string text;
  };
  const Case cases[] = {
      {KozinskiStreamBuilder().short_copy(2, 1).end().bytes(),
       "Invalid offset encounted in mode 00 tag at 0x103\n\n"},
      {KozinskiStreamBuilder().literal('a').long_copy(3, 2).end().bytes(),
       "Invalid offset encounted in mode 01 tag at 0x104\n\n"},
      // The stream is cut after its first literal's code: the literal byte is not in the file.
      {{0x01, 0x00}, "The archive runs outside the file: the byte at 0x102 is not in it.\n\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("rom.bin", rom_with(c.stream));
    // A file written before the run shows that a failed decode neither replaces nor truncates an
    // existing output.
    dir.write("out.bin", {'o', 'l', 'd'});
    const ProgramRun run = tambrix(dir, {"rom.bin", "out.bin", "100"});
    EXPECT_EQ(run.out, PROGRESS + "Error!\n\n" + c.text);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(dir.read("out.bin"), Bytes({'o', 'l', 'd'}));
  }
}

TEST(Tambrix, OversizedOutputIsRefused) {
  KozinskiStreamBuilder stream;
  stream.literal(1);
  // The loop builds a stream whose decoding passes the 0x100000-byte limit named in the message.
  for (int i = 0; i < 4200; ++i) stream.long_copy_extended(256, 1);
  TempDir dir;
  dir.write("rom.bin", stream.end().bytes());
  const ProgramRun run = tambrix(dir, {"rom.bin", "out.bin", "0"});
  // rfind from position 0 can only match at the start, so this checks that the text begins with
  // the prefix; the stop position that follows is not compared.
  EXPECT_EQ(
      run.out.rfind(
          PROGRESS + "Error!\n\nThe archive decodes to more than 0x100000 bytes; stopped at 0x", 0),
      0u)
      << run.out;
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(dir.exists("out.bin"));
}

}  // namespace
