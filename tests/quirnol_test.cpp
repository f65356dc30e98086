/*
 * Runs the QUIRNOL Enigma decompressor as a process on streams built with EnigmaStreamWriter. The
 * tests check the usage text, the report and the decoded big-endian words. They check the 16 KB
 * special-stage form selected by an exact fourth argument "-p", including that nothing past the
 * decoded words leaks into it. They also check that streams outside the file or decoding past
 * 0x100000 bytes fail without creating an output file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "genesis/enigma.h"
#include "support/enigma_stream.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string QUIRNOL = std::string(TOOLS_DIR) + "/QUIRNOL";

const std::string USAGE =
    "Decompresses data compressed in the Enigma compression format.\n\nQUIRNOL infile outfile offset [<options>]\ninfile:\t\tThe file that contains the compressed data.\noutfile:\tThe name of the file to create containing the decompressed\n\t\tdata.\noffset:\t\tThe location of the compressed data in the file. Can be\n\t\tprefixed by 0x or written as a regular number. All offsets in\n\t\thex.\n\n<options>\n-p\tAdd padding to file. Use if you want to convert a S1 special stage to\n\tthe form it's stored in when in a savetate.\n\n";
const std::string PROGRESS = "Decompressing file....\t";

// Bytes before `at` are 0xEE, and the ROM ends where the stream ends.
Bytes rom_with(const Bytes& stream, std::size_t at = 0x100) {
  Bytes rom(at + stream.size(), 0xEE);
  std::copy(stream.begin(), stream.end(), rom.begin() + static_cast<long>(at));
  return rom;
}

// `words` words: a rising run of incrementing copies from 0x0101.
Bytes stream_of(std::size_t words) {
  // Incrementing copies start from the header's third value, 0x0101, as words_from(..., 0x0101)
  // confirms in the tests that use this.
  EnigmaStreamWriter w(genesis::EnigmaHeader{4, 0, 0x0101, 0});
  for (std::size_t left = words; left > 0;) {
    // A packet holds at most 16 words, so 40 words are written as packets of 16, 16 and 8.
    const std::size_t n = std::min<std::size_t>(left, 16);
    w.incrementing(static_cast<unsigned>(n));
    left -= n;
  }
  return w.end().bytes();
}

// Gives `n` big-endian words counting up from `first`. For example, (2, 0x0010) gives 00 10 00 11.
Bytes words_from(std::size_t n, std::uint16_t first) {
  Bytes bytes;
  for (std::size_t i = 0; i < n; ++i) {
    const auto word = static_cast<std::uint16_t>(first + i);
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word));
  }
  return bytes;
}

// The 16 KB form of decoded bytes: their first 4096 (zero-filled beyond them), 64 to a row,
// centred in rows of 128 between two blocks of 4096 zero bytes.
Bytes special_stage_form(Bytes data) {
  // The form uses exactly 4096 data bytes, so longer data is cut and shorter data is zero-filled.
  data.resize(4096, 0);
  Bytes expected(4096, 0);
  for (std::size_t row = 0; row < 64; ++row) {
    // Each of the 64 rows is 32 zeros, 64 data bytes and 32 zeros, giving 128 bytes. That makes
    // 8192 bytes after the leading 4096.
    expected.resize(expected.size() + 32, 0);
    expected.insert(expected.end(), data.begin() + static_cast<long>(row * 64),
                    data.begin() + static_cast<long>(row * 64 + 64));
    expected.resize(expected.size() + 32, 0);
  }
  // The last 4096 zero bytes bring the total to 16384.
  expected.resize(16384, 0);
  return expected;
}

ProgramRun quirnol(const TempDir& dir, const std::vector<std::string>& arguments) {
  return run_program(QUIRNOL, arguments, dir.path());
}

TEST(Quirnol, TooFewArgumentsOrNoInput) {
  TempDir dir;
  ProgramRun run = quirnol(dir, {"rom.bin", "map.bin"});
  EXPECT_EQ(run.out, USAGE);
  EXPECT_EQ(run.status, 255);
  run = quirnol(dir, {"missing.bin", "map.bin", "0"});
  // Unlike the other messages, this one ends without a newline.
  EXPECT_EQ(run.out, "\n\nInvalid rom filename!");
  EXPECT_EQ(run.status, 255);
  EXPECT_TRUE(dir.names().empty());
}

TEST(Quirnol, ReportsAndWritesTheWords) {
  // Incrementing copies start at 0x0010 and common words are 0x0000, as the expected bytes below
  // show.
  EnigmaStreamWriter w(genesis::EnigmaHeader{11, 0x18, 0x0010, 0x0000});
  w.common(16).incrementing(4).list({0x8001, 0x4002, 0x07FF}).descending(7, 0x0100).end();
  TempDir dir;
  dir.write("rom.bin", rom_with(w.bytes()));
  const ProgramRun run = quirnol(dir, {"rom.bin", "map.bin", "100"});
  // 16 + 4 + 3 + 7 = 30 words, 60 bytes; B = 6 + 6 + 7 + 3 * 13 + 7 + 13 + 7 = 85, so the end is
  // 0x100 + 8 + 10.
  EXPECT_EQ(run.out, PROGRESS +
                         "Done!\n\n"
                         "Archive in rom.bin successfully extracted to file map.bin.\n\n"
                         "Compressed file size:\t\t0x12\t\t18\n"
                         "Uncompressed file size:\t\t0x3C\t\t60\n"
                         "Location in file:\t\t0x100 - 0x112\n"
                         "Compression rate:\t\t70.00%\n\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 0);
  // The 16 common words are 0x0000, which makes 32 zero bytes.
  Bytes expected = Bytes(32, 0);
  const Bytes rising = words_from(4, 0x0010);
  expected.insert(expected.end(), rising.begin(), rising.end());
  // The three listed words come first, then seven words descending from 0x0100 to 0x00FA.
  for (std::uint16_t word : std::initializer_list<std::uint16_t>{
           0x8001, 0x4002, 0x07FF, 0x0100, 0x00FF, 0x00FE, 0x00FD, 0x00FC, 0x00FB, 0x00FA}) {
    expected.push_back(static_cast<std::uint8_t>(word >> 8));
    expected.push_back(static_cast<std::uint8_t>(word));
  }
  EXPECT_EQ(dir.read("map.bin"), expected);
}

TEST(Quirnol, SpecialStageFormFromShortExactAndLongStreams) {
  // 100 words fall short of the form's 2048, 2048 fill it exactly, and 3000 are cut to their first
  // 2048.
  for (std::size_t words : {100u, 2048u, 3000u}) {
    TempDir dir;
    const Bytes stream = stream_of(words);
    dir.write("rom.bin", rom_with(stream));
    const ProgramRun run = quirnol(dir, {"rom.bin", "stage.bin", "100", "-p"});
    EXPECT_EQ(run.status, 0);
    // With -p the reported uncompressed size is the form's 16384, whatever the word count.
    EXPECT_NE(run.out.find("Uncompressed file size:\t\t0x4000\t\t16384\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(dir.read("stage.bin"),
              special_stage_form(words_from(std::min<std::size_t>(words, 2048), 0x0101)))
        << words;
  }
}

// The form holds the decoded words and zeros, whatever the decoder leaves in its output area past
// them: streams whose last packet is each kind at each length, decoded by the fast packets (the
// image goes on well past the stream).
TEST(Quirnol, SpecialStageFormIsZeroPastTheLastPacketOfEveryKindAndLength) {
  // Incrementing copies start at 0x0010 and common words are 0x0123, as `base` below shows.
  const genesis::EnigmaHeader header{11, 0x18, 0x0010, 0x0123};
  enum Kind { incrementing, common, repeat, ascending, descending, list };
  for (const Kind kind : {incrementing, common, repeat, ascending, descending, list}) {
    // A list packet here holds at most 15 words, while every other kind goes up to 16.
    for (unsigned n = 1; n <= (kind == list ? 15u : 16u); ++n) {
      EnigmaStreamWriter w(header);
      std::vector<std::uint16_t> words;
      // A first packet of 15 words, so the last one starts past the area's first bytes.
      w.list({0x0201, 0x0202, 0x0203, 0x0204, 0x0205, 0x0206, 0x0207, 0x0208, 0x0209, 0x020A,
              0x020B, 0x020C, 0x020D, 0x020E, 0x020F});
      for (std::uint16_t i = 1; i <= 15; ++i)
        words.push_back(static_cast<std::uint16_t>(0x0200 + i));
      const std::uint16_t value = 0x0345;
      switch (kind) {
        case incrementing:
          w.incrementing(n);
          break;
        case common:
          w.common(n);
          break;
        case repeat:
          w.repeat(n, value);
          break;
        case ascending:
          w.ascending(n, value);
          break;
        case descending:
          w.descending(n, value);
          break;
        case list: {
          std::vector<std::uint16_t> values;
          for (unsigned i = 0; i < n; ++i)
            values.push_back(static_cast<std::uint16_t>(0x0400 + 3 * i));
          w.list(values);
          break;
        }
      }
      for (unsigned i = 0; i < n && kind != list; ++i) {
        // The step is indexed by kind: +1 for incrementing and ascending, 0 for common and repeat,
        // and 0xFFFF for descending, which wraps to -1 in 16 bits. List never reaches this loop.
        const std::uint16_t steps[] = {1, 0, 0, 1, 0xFFFF};
        const std::uint16_t base = kind == incrementing ? 0x0010 : kind == common ? 0x0123 : value;
        words.push_back(static_cast<std::uint16_t>(base + steps[kind] * i));
      }
      for (unsigned i = 0; i < n && kind == list; ++i)
        words.push_back(static_cast<std::uint16_t>(0x0400 + 3 * i));
      Bytes rom = rom_with(w.end().bytes());
      // Another 256 bytes of 0xEE follow the stream, so the file does not end where the stream
      // does.
      rom.resize(rom.size() + 256, 0xEE);
      TempDir dir;
      dir.write("rom.bin", rom);
      const ProgramRun run = quirnol(dir, {"rom.bin", "stage.bin", "100", "-p"});
      ASSERT_EQ(run.status, 0) << run.out;
      // `words` holds the 15 listed words followed by the last packet's words, as big-endian
      // bytes.
      ASSERT_EQ(dir.read("stage.bin"), special_stage_form(bytes_of(words)))
          << "kind " << kind << ", " << n << " words";
    }
  }
}

TEST(Quirnol, OnlyAnExactFourthArgumentSelectsTheForm) {
  const Bytes stream = stream_of(10);
  for (const auto& options : std::vector<std::vector<std::string>>{{"-P"}, {"x", "-p"}, {"-p"}}) {
    TempDir dir;
    dir.write("rom.bin", rom_with(stream));
    std::vector<std::string> arguments = {"rom.bin", "map.bin", "100"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    EXPECT_EQ(quirnol(dir, arguments).status, 0);
    // "-P", or "-p" as the fifth argument, is ignored and leaves the plain 10 words, which are 20
    // bytes.
    EXPECT_EQ(dir.read("map.bin").size(), options == std::vector<std::string>{"-p"} ? 16384u : 20u);
  }
}

TEST(Quirnol, EndCodeAloneGivesAnEmptyFile) {
  TempDir dir;
  dir.write("rom.bin", rom_with({0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0x00}));
  // A "0x" prefix is accepted and gives the same 0x100 as "100".
  const ProgramRun run = quirnol(dir, {"rom.bin", "map.bin", "0x100"});
  EXPECT_EQ(run.out, PROGRESS +
                         "Done!\n\n"
                         "Archive in rom.bin successfully extracted to file map.bin.\n\n"
                         "Compressed file size:\t\t0x8\t\t8\n"
                         "Uncompressed file size:\t\t0x0\t\t0\n"
                         "Location in file:\t\t0x100 - 0x108\n"
                         "Compression rate:\t\tn/a\n\n");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(dir.exists("map.bin"));
  EXPECT_TRUE(dir.read("map.bin").empty());
}

TEST(Quirnol, StreamsOutsideTheFileOrTooLargeFailWithoutAFile) {
  const Bytes stream = stream_of(40);
  EnigmaStreamWriter huge(genesis::EnigmaHeader{0, 0, 0, 0});
  // 32769 packets of 16 words make 524304 words, or 1048608 bytes, just over the 0x100000
  // (1048576) limit.
  for (int i = 0; i < 32769; ++i) huge.common(16);
  huge.end();
  struct Case {
    Bytes rom;
    std::string offset;
    std::string out;
  };
  // The cases are an offset far outside the file, an offset at 0x200 past the ROM's end, a stream
  // missing its last 3 bytes, and the oversized stream, whose stopping point is not predicted, so
  // only a prefix is compared.
  const Case cases[] = {
      {rom_with(stream), "FFFFFFFF",
       "The archive runs outside the file: the byte at 0xFFFFFFFF is not in it.\n\n"},
      {rom_with(stream), "200",
       "The archive runs outside the file: the byte at 0x200 is not in it.\n\n"},
      {rom_with(Bytes(stream.begin(), stream.end() - 3)), "100",
       "The archive runs outside the file: the byte at 0x" + hex(0x100 + stream.size() - 3) +
           " is not in it.\n\n"},
      {huge.bytes(), "0", "The archive decodes to more than 0x100000 bytes; stopped at 0x"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("rom.bin", c.rom);
    const ProgramRun run = quirnol(dir, {"rom.bin", "map.bin", c.offset});
    const std::string expected = PROGRESS + "Error!\n\n" + c.out;
    EXPECT_EQ(run.out.substr(0, expected.size()), expected);
    EXPECT_EQ(run.status, 255);
    // No case may leave even an empty map.bin, unlike the successful empty decode.
    EXPECT_FALSE(dir.exists("map.bin"));
  }
}

}  // namespace
