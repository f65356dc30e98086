/*
 * Runs the KOZPACK, TAMBRIX and KOZMOD programs from TOOLS_DIR inside a temporary directory and
 * checks their console text, exit status and files. Refused runs must print the usage or an error,
 * exit with 255 and leave any output file as it was. Archives must come back byte for byte,
 * through TAMBRIX for the plain form and through KOZMOD for the moduled form made with -m.
 * Expected reports are built with snprintf, so sizes known only after packing can be filled in.
 * Each test writes its inputs with TempDir, runs a program, then reads the results back.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string KOZPACK = std::string(TOOLS_DIR) + "/KOZPACK";
const std::string TAMBRIX = std::string(TOOLS_DIR) + "/TAMBRIX";

const std::string USAGE =
    "Compresses a file into an archive in the Kozinski compression format, the smallest the\nformat allows.\n\nKOZPACK infile outfile [<options>]\ninfile:\t\tThe file to compress, at most 1048576 (0x100000) bytes.\noutfile:\tThe name of the file to create containing the archive.\n\n<options>\n-m\tWrite the moduled form (1 to 65535 bytes): a header of the size, then\n\tmodules of 4096 bytes, each padded to 16 bytes, as KOZMOD reads it.\n\n";

// Builds input that compresses but is not trivial. One byte in four is random; the rest are i / 16
// % 5, so runs of 16 equal bytes cycle through 0 to 4 (bytes 0-15 are 0, bytes 16-31 are 1, and
// bytes 80-95 are 0 again). A given seed always gives the same bytes.
Bytes level_bytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    // The second call to random() happens only on the one-in-four branch, so it shifts every draw
    // that comes after it.
    bytes[i] = random() % 4 == 0 ? static_cast<std::uint8_t>(random())
                                 : static_cast<std::uint8_t>(i / 16 % 5);
  }
  return bytes;
}

TEST(Kozpack, UsageAndInputsItRefuses) {
  TempDir dir;
  // No arguments, one argument, or three where the third is not -m all fall back to the usage
  // text.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, {"in.bin"}, {"in.bin", "out.koz", "extra"}}) {
    const ProgramRun run = run_program(KOZPACK, arguments, dir.path());
    EXPECT_EQ(run.out, USAGE);
    EXPECT_EQ(run.status, 255);
  }
  ProgramRun run = run_program(KOZPACK, {"missing.bin", "out.koz"}, dir.path());
  EXPECT_EQ(run.out,
            "Compressing file......\tError!\n\n"
            "Could not open the source file missing.bin.\n\n");
  EXPECT_EQ(run.status, 255);

  // This is one byte over the 0x100000 limit. out.koz is filled beforehand to show that a refused
  // run leaves an existing output untouched.
  dir.write("big.bin", Bytes(0x100001, 7));
  dir.write("out.koz", {'o', 'l', 'd'});
  run = run_program(KOZPACK, {"big.bin", "out.koz"}, dir.path());
  EXPECT_EQ(
      run.out,
      "Compressing file......\tError!\n\n"
      "The source file holds 1048577 bytes: an archive decodes to at most 1048576 (0x100000).\n\n");
  EXPECT_EQ(run.status, 255);
  EXPECT_EQ(dir.read("out.koz"), (Bytes{'o', 'l', 'd'}));  // untouched
  EXPECT_EQ(run.err, "");
}

// KOZPACK then TAMBRIX gives the file back, and TAMBRIX reads exactly the bytes KOZPACK wrote.
TEST(Kozpack, TambrixDecodesWhatItWritesByteForByte) {
  TempDir dir;
  // Covers the empty file, one byte, a middle size and exactly the largest accepted size. The seed
  // is the size, so each case can be reproduced.
  for (const std::size_t size : {0u, 1u, 5000u, 0x100000u}) {
    const Bytes data = level_bytes(size, static_cast<unsigned>(size));
    dir.write("level.bin", data);
    const ProgramRun packed = run_program(KOZPACK, {"level.bin", "level.koz"}, dir.path());
    ASSERT_EQ(packed.status, 0) << packed.out;
    const auto stream_size = static_cast<std::int32_t>(dir.read("level.koz").size());
    char expected[512];
    std::snprintf(
        expected, sizeof expected,
        "Compressing file......\tDone!\n\nlevel.bin successfully compressed into file level.koz\n\n"
        "Original filesize:\t0x%X\t\t%d\nCompressed filesize:\t0x%X\t\t%d\nCompression rate:\t",
        static_cast<unsigned>(size), static_cast<int>(size), static_cast<unsigned>(stream_size),
        stream_size);
    // Only the text up to the rate is compared, because the rate depends on the archive's size.
    EXPECT_EQ(packed.out.substr(0, std::string(expected).size()), expected) << size;
    EXPECT_EQ(packed.err, "");

    const ProgramRun unpacked = run_program(TAMBRIX, {"level.koz", "back.bin", "0"}, dir.path());
    ASSERT_EQ(unpacked.status, 0) << unpacked.out;
    EXPECT_EQ(dir.read("back.bin"), data) << size;
    // TAMBRIX reports where the archive ended. Matching the file size shows it read exactly the
    // bytes KOZPACK wrote.
    const std::string location =
        "Location of archive:\t0x0 - 0x" + hex(static_cast<std::uint64_t>(stream_size)) + "\n";
    EXPECT_NE(unpacked.out.find(location), std::string::npos) << unpacked.out;
  }
}

TEST(Kozpack, ReportsTheRateAndCompressesAFileOntoItself) {
  TempDir dir;
  dir.write("level.bin", Bytes(1000, 0));
  // Input and output share one name. The TAMBRIX round trip below shows the source was read in
  // full before it was overwritten. The rate is 100 - 18 * 100 / 1000 = 98.20%.
  const ProgramRun run = run_program(KOZPACK, {"level.bin", "level.bin"}, dir.path());
  // 1000 zero bytes: a literal, copies with a count byte, and the end: 2 + 1 + 4 * 3 + 3 bytes.
  EXPECT_EQ(
      run.out,
      "Compressing file......\tDone!\n\nlevel.bin successfully compressed into file level.bin\n\n"
      "Original filesize:\t0x3E8\t\t1000\nCompressed filesize:\t0x12\t\t18\nCompression rate:\t98.20%\n\n");
  ASSERT_EQ(run.status, 0);
  const ProgramRun back = run_program(TAMBRIX, {"level.bin", "back.bin", "0"}, dir.path());
  EXPECT_EQ(dir.read("back.bin"), Bytes(1000, 0)) << back.out;
}

}  // namespace

namespace {

// KOZPACK -m writes the moduled form, which KOZMOD decodes back with its report; sizes outside
// 1 to 65535 are refused.
TEST(Kozpack, ModuledFormThroughKozmod) {
  TempDir dir;
  const Bytes data = level_bytes(5000, 3);
  dir.write("level.bin", data);
  const ProgramRun packed = run_program(KOZPACK, {"level.bin", "level.kzm", "-m"}, dir.path());
  ASSERT_EQ(packed.status, 0) << packed.out;
  // 5000 bytes in modules of 4096 need two modules: one of 4096 bytes and one of 904.
  EXPECT_NE(packed.out.find("Modules:\t\t0x2\t\t2\n"), std::string::npos) << packed.out;
  const auto size = static_cast<int>(dir.read("level.kzm").size());
  const ProgramRun unpacked =
      run_program(std::string(TOOLS_DIR) + "/KOZMOD", {"level.kzm", "back.bin", "0"}, dir.path());
  char expected[512];
  std::snprintf(
      expected, sizeof expected,
      "Decompressing archive....\tDone!\n\nArchive in level.kzm successfully extracted to "
      "file back.bin.\n\nCompressed filesize:\t0x%X\t\t%i\nUncompressed "
      "filesize:\t0x1388\t\t5000\nModules:\t\t0x2\t\t2\nLocation of archive:\t0x0 - "
      "0x%X\nCompression rate:\t%.2f%%\n\n",
      size, size, size, 100.0 - size * 100.0 / 5000);
  EXPECT_EQ(unpacked.out, expected);
  EXPECT_EQ(dir.read("back.bin"), data);

  // 65536 is one past the largest size -m accepts.
  dir.write("big.bin", Bytes(65536, 1));
  const ProgramRun big = run_program(KOZPACK, {"big.bin", "big.kzm", "-m"}, dir.path());
  EXPECT_EQ(
      big.out,
      "Compressing file......\tError!\n\nThe source file holds 65536 bytes: a moduled archive "
      "holds 1 to 65535 (0xFFFF).\n\n");
  EXPECT_EQ(big.status, 255);
  // A header of 0 declares no data, so KOZMOD has to refuse it and create no output file.
  dir.write("zero.kzm", {0x00, 0x00});
  const ProgramRun zero =
      run_program(std::string(TOOLS_DIR) + "/KOZMOD", {"zero.kzm", "out.bin", "0"}, dir.path());
  EXPECT_EQ(zero.out,
            "Decompressing archive....\tError!\n\nThe archive's header at 0x0 is 0: it holds no "
            "data.\n\n");
  EXPECT_FALSE(dir.exists("out.bin"));
}

}  // namespace
