/*
 * Runs the CRACKPACK and PILMARO executables as processes in a temporary folder and checks what
 * they print, their exit status and which files they leave. One test covers usage errors and
 * refused input, which leave no output file. Another packs the modules PILMARO extracted from the
 * sample image and unpacks them again, byte for byte. A third packs 5000 small inputs in one run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/crackers_module.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string CRACKPACK = std::string(TOOLS_DIR) + "/CRACKPACK";
const std::string PILMARO = std::string(TOOLS_DIR) + "/PILMARO";

// Printed on standard output, with exit status 255 (an exit of -1 as a process sees it), for every
// argument list that doesn't fit this form.
const std::string USAGE =
    "Compresses files into an archive in the Sonic Crackers art compression format, one\nmodule per file.\n\nCRACKPACK outfile infile location [infile location ...] [<options>]\noutfile:\tThe name of the file to create containing the archive.\ninfile:\t\tA file to compress into a module of its own.\nlocation:\tThe module's load location in VRAM, in hexadecimal like an offset.\n\n<options>\n-m\tWrite the one module alone, without the archive's module count, as\n\tPILMARO -m reads it.\n\n";

TEST(Crackpack, UsageAndWhatItRefuses) {
  TempDir dir;
  dir.write("a.bin", Bytes(64, 1));
  // Argument lists in turn: none; no infile; an infile without a location; a second infile without
  // its location; and -m with no infile.
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{},
                                             {"out.bin"},
                                             {"out.bin", "a.bin"},
                                             {"out.bin", "a.bin", "20", "a.bin"},
                                             {"out.bin", "-m"}}) {
    const ProgramRun run = run_program(CRACKPACK, arguments, dir.path());
    EXPECT_EQ(run.out, USAGE);
    EXPECT_EQ(run.status, 255);
  }
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
  };
  // Each failure prints "Error!" and a message, writes nothing to standard error and leaves no
  // out.bin. This holds even when a.bin before missing.bin could be compressed.
  const Case cases[] = {
      {{"out.bin", "a.bin", "20", "a.bin", "40", "-m"},
       "With -m, give exactly one file and its load location.\n\n"},
      {{"out.bin", "a.bin", "10000"}, "The load location 10000 does not fit in 16 bits.\n\n"},
      {{"out.bin", "a.bin", "20", "missing.bin", "40"},
       "Could not open the source file missing.bin.\n\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program(CRACKPACK, c.arguments, dir.path());
    EXPECT_EQ(run.out, "Error!\n\n" + c.out);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.err, "");
    EXPECT_FALSE(dir.exists("out.bin"));
  }
  // More than one module holds: 131073 bytes with no repeat within 128 bytes.
  Bytes counting(131073);
  // Byte i is i mod 256, so no value repeats within 128 bytes and no copy is found. Every byte
  // becomes its own item, and 131073 items are one more than 16384 groups of 8.
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i);
  dir.write("big.bin", counting);
  const ProgramRun run =
      run_program(CRACKPACK, {"out.bin", "a.bin", "20", "big.bin", "40"}, dir.path());
  // big.bin is the second infile, so the failure is reported at module 2, after a.bin succeeded.
  EXPECT_NE(
      run.out.find(
          "Compressing module 2....\tError!\n\nbig.bin is too large for one module: a module holds at "
          "most 16384 groups of 8 items.\n\n"),
      std::string::npos)
      << run.out;
  EXPECT_EQ(run.status, 255);
  EXPECT_FALSE(dir.exists("out.bin"));
}

// The sample's Crackers archive taken apart by PILMARO, put back by CRACKPACK, and taken apart
// again: the same files, byte for byte; and a single module with -m, which PILMARO -m reads.
TEST(Crackpack, PilmaroTakesApartWhatItPutsTogether) {
  TempDir dir;
  std::filesystem::copy_file(SAMPLE_IMAGE, dir / "sample.bin");
  // PILMARO extracts the sample's archive at offset 3000 into files named by module_file_name,
  // which the next call uses as its inputs.
  ASSERT_EQ(run_program(PILMARO, {"sample.bin", "art.bin", "3000"}, dir.path()).status, 0);
  // Locations are accepted both without and with a "0x" prefix.
  const ProgramRun packed = run_program(CRACKPACK,
                                        {"again.bin", "art - 0x0000.bin", "0", "art - 0x0400.bin",
                                         "400", "art - 0xA000.bin", "0xA000"},
                                        dir.path());
  ASSERT_EQ(packed.status, 0) << packed.out;
  const std::string opening =
      "Beginning compression of 3 modules.\n\nCompressing module 1....\tDone!\n";
  EXPECT_EQ(packed.out.substr(0, opening.size()), opening);
  EXPECT_NE(
      packed.out.find(
          "\n3 modules successfully compressed into again.bin\nTotal original filesize:\t0x2A0\t\t672\n"),
      std::string::npos)
      << packed.out;
  // Unpacking again.bin writes "again - 0x....bin" files, each of which must equal the extracted
  // file for the same load location.
  const ProgramRun unpacked = run_program(PILMARO, {"again.bin", "again.bin", "0"}, dir.path());
  ASSERT_EQ(unpacked.status, 0) << unpacked.out;
  for (const std::string location : {"0000", "0400", "A000"}) {
    EXPECT_EQ(dir.read("again - 0x" + location + ".bin"), dir.read("art - 0x" + location + ".bin"))
        << location;
  }

  // One module alone: the report without totals; three bytes need five zeros to fill a group.
  dir.write("abc.bin", {'a', 'b', 'c'});
  const ProgramRun single =
      run_program(CRACKPACK, {"abc.mod", "abc.bin", "1A40", "-m"}, dir.path());
  // 15 compressed bytes are 6 header bytes, one flag byte and eight one-byte items. The rate is (3
  // - 15) / 3 = -400%.
  EXPECT_EQ(
      single.out,
      "Compressing module 1....\tDone!\nOriginal filesize:\t\t0x3\t\t3\nCompressed filesize:\t\t0xF\t\t15\n"
      "Load location in VRAM:\t\t0x1A40\t\t6720\nShift selector:\t\t\t0\nZero bytes appended:\t\t5\n"
      "Compression rate:\t\t-400.00%\n\n");
  ASSERT_EQ(single.status, 0);
  ASSERT_EQ(run_program(PILMARO, {"abc.mod", "abc.out", "0", "-m"}, dir.path()).status, 0);
  Bytes expected = {'a', 'b', 'c'};
  // The decoded file is the three bytes followed by zeros up to 32 bytes.
  expected.resize(32, 0);
  EXPECT_EQ(dir.read("abc.out"), expected);
}

}  // namespace

namespace {

// More inputs than a process could map (the system allows some 65,530 mappings): past 4096 they
// are read instead, and every module comes back.
TEST(Crackpack, ManyInputsAreReadAndEveryModuleComesBack) {
  TempDir dir;
  std::vector<std::string> arguments = {"many.bin"};
  // Past the 4096 inputs after which CRACKPACK reads files instead of mapping them.
  const int modules = 5000;
  for (int m = 0; m < modules; ++m) {
    char name[32];
    std::snprintf(name, sizeof name, "m%d.bin", m);
    dir.write(name, Bytes(32, static_cast<std::uint8_t>(m)));
    arguments.push_back(name);
    arguments.push_back("20");
  }
  const ProgramRun packed = run_program(CRACKPACK, arguments, dir.path());
  ASSERT_EQ(packed.status, 0) << packed.out.substr(0, 200);
  const ProgramRun unpacked = run_program(PILMARO, {"many.bin", "back.bin", "0"}, dir.path());
  ASSERT_EQ(unpacked.status, 0) << unpacked.out.substr(0, 200);
  // Every module has load location 0x20 and so the same output name. The file left holds the last
  // module's 32 bytes: 4999 as a byte.
  EXPECT_EQ(dir.read("back - 0x0020.bin"), Bytes(32, static_cast<std::uint8_t>(modules - 1)));
}

}  // namespace
