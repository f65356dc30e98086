// Every program against damaged input and failing output, run as processes: whatever the bytes,
// a run ends with status 0 or -1, writes nothing to standard error, and leaves no output file when
// it fails; a file that can't be written is reported and never reported as written.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "support/crackers_module.h"
#include "support/enigma_stream.h"
#include "support/kozinski_stream.h"
#include "support/nemesis_archive.h"
#include "support/png_maker.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Arguments = std::vector<std::string>;

// Runs of five equal bytes cycling through 0x00, 0x11 and 0x22, with 1 added in alternate 40-byte
// stretches. Bytes 0..4 are 0 and 5..9 are 0x11; bytes 40..44 are 1. The repeats give the
// compressors something to copy.
Bytes pattern(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>((i / 5 % 3) * 0x11 + (i / 40 % 2));
  return bytes;
}

struct Program {
  std::string name;                                               // the executable
  std::string label;                                              // the test's name
  Bytes valid;                                                    // a good input file
  // Builds the program's arguments around a hexadecimal offset string; some programs take no
  // offset and ignore it.
  std::function<Arguments(const std::string& offset)> arguments;  // infile is rom.bin
  std::vector<std::string> outputs;                               // what a successful run leaves
  // Each is run alone and again with 2000 random bytes after it.
  std::vector<Bytes> huge;                                        // headers with huge counts
};

// Builds a fresh table on every call. The instantiation, the name generator and the coverage test
// each index it, so the row order must stay fixed. Labels must differ because they become the test
// names.
std::vector<Program> programs() {
  std::vector<Program> all;
  all.push_back({"TAMBRIX",
                 "TAMBRIX",
                 compress_kozinski(pattern(400)),
                 [](const std::string& offset) {
                   return Arguments{"rom.bin", "out.bin", offset};
                 },
                 {"out.bin"},
                 {Bytes(64, 0x00), Bytes(64, 0xFF)}});

  EnigmaStreamWriter enigma(genesis::EnigmaHeader{6, 0x11, 0x0010, 0x0000});
  enigma.incrementing(5)
      .common(9)
      .list({0x8001, 0x0802, 0x0003})
      .ascending(4, 0x0020)
      .descending(6, 0x0830)
      .end();
  all.push_back({"QUIRNOL",
                 "QUIRNOL",
                 enigma.bytes(),
                 [](const std::string& offset) {
                   return Arguments{"rom.bin", "out.bin", offset};
                 },
                 {"out.bin"},
                 {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00},
                  {0x00, 0x00, 0, 0, 0, 0, 0x3C, 0xF3, 0xCF}}});

  all.push_back({"VOLSKAR",
                 "VOLSKAR",
                 pattern(300),
                 [](const std::string&) {
                   return Arguments{"rom.bin", "out.bin"};
                 },
                 {"out.bin"},
                 {}});

  all.push_back(
      {"GORVELT",
       "GORVELT",
       compress_nemesis(pattern(32 * 6), true),
       [](const std::string& offset) {
         return Arguments{"rom.bin", "out.bin", offset};
       },
       {"out.bin"},
       {{0x7F, 0xFF, 0x80, 0x71, 0x00, 0xFF, 0x00}, {0xFF, 0xFF, 0x8F, 0x78, 0x00, 0xFF}}});

  all.push_back({"GORVELT",
                 "GORVELT_force",
                 compress_nemesis(pattern(32 * 6), true),
                 [](const std::string& offset) {
                   return Arguments{"rom.bin", "out.bin", offset, "-f"};
                 },
                 {"out.bin"},
                 {{0x7F, 0xFF, 0x80, 0x71, 0x00, 0xFF, 0x00}, {0x7F, 0xFF, 0xFF}}});

  // 64 zero bytes precede the Nemesis archive.
  Bytes image(64, 0x00);
  const Bytes archive = compress_nemesis(pattern(32 * 3), false);
  image.insert(image.end(), archive.begin(), archive.end());
  all.push_back({"BRATHUSK",
                 "BRATHUSK",
                 image,
                 [](const std::string&) {
                   return Arguments{"rom.bin", "-n"};
                 },
                 {"rom"},
                 {{0x07, 0xFF, 0x80, 0x71, 0x00, 0xFF, 0x00, 0x00}}});

  all.push_back({"KOZMOD",
                 "KOZMOD",
                 compress_kozinski_moduled(pattern(5000)),
                 [](const std::string& offset) {
                   return Arguments{"rom.bin", "out.bin", offset};
                 },
                 {"out.bin"},
                 {Bytes(64, 0xFF), {0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0, 0, 0}}});

  // The image is its own new data too: the archive at 0 taken as it is (-e) and put back.
  all.push_back({"ROMPUT",
                 "ROMPUT",
                 compress_kozinski(pattern(400)),
                 [](const std::string& offset) {
                   // rom.bin is both the image and the new data.
                   return Arguments{"rom.bin", "rom.bin", offset,   "kozinski",
                                    "-e",      "-o",      "out.bin"};
                 },
                 {"out.bin"},
                 {}});

  // A map drawn through art that is the map itself (any bytes are tiles).
  all.push_back({"MAPPNG",
                 "MAPPNG",
                 pattern(512),
                 [](const std::string&) {
                   return Arguments{"rom.bin", "out.bin", "-w", "16", "-a", "rom.bin"};
                 },
                 {"out.bin"},
                 {}});

  all.push_back({"KOZPACK",
                 "KOZPACK",
                 pattern(3000),
                 [](const std::string&) {
                   return Arguments{"rom.bin", "out.bin"};
                 },
                 {"out.bin"},
                 {}});

  all.push_back({"NEMPACK",
                 "NEMPACK",
                 pattern(32 * 40),
                 [](const std::string&) {
                   return Arguments{"rom.bin", "out.bin"};
                 },
                 {"out.bin"},
                 {}});

  all.push_back({"CRACKPACK",
                 "CRACKPACK",
                 pattern(500),
                 [](const std::string&) {
                   // Outfile comes first, then the infile and its hexadecimal load location; the
                   // offset is not used.
                   return Arguments{"out.bin", "rom.bin", "20"};
                 },
                 {"out.bin"},
                 {}});

  all.push_back({"TILEPNG",
                 "TILEPNG",
                 pattern(32 * 5),
                 [](const std::string&) {
                   return Arguments{"rom.bin", "out.png"};
                 },
                 {"out.png"},
                 {}});
  Bytes indexes(16 * 16);
  for (std::size_t i = 0; i < indexes.size(); ++i) indexes[i] = static_cast<std::uint8_t>(i % 7);
  // A 16×16 indexed PNG using indexes 0..6 is converted back to tiles.
  all.push_back({"TILEPNG",
                 "TILEPNG_png",
                 indexed_png(indexes, 16, 16),
                 [](const std::string&) {
                   return Arguments{"rom.bin", "out.bin"};
                 },
                 {"out.bin"},
                 {}});

  all.push_back({"ENIPACK",
                 "ENIPACK",
                 pattern(300),
                 [](const std::string&) {
                   return Arguments{"rom.bin", "out.bin"};
                 },
                 {"out.bin"},
                 {}});

  // A module with shift selector 1: 20 literals, two references and one more literal.
  CrackersModuleBuilder module(0x0020, 1);
  for (std::uint8_t b : pattern(20)) module.literal(b);
  module.reference(3, 9).reference(1, 2).literal(7);
  all.push_back(
      {"PILMARO",
       "PILMARO",
       module.bytes(),
       [](const std::string& offset) {
         return Arguments{"rom.bin", "out.bin", offset, "-m"};
       },
       {"out.bin"},
       {{0x00, 0x20, 0x00, 0x00, 0x3F, 0xFF, 0x00, 0x41}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}});
  return all;
}

// Runs `program` on `rom` and checks what every run must satisfy.
void run_damaged(const Program& program, const Bytes& rom, const std::string& offset,
                 const std::string& what) {
  TempDir dir;
  dir.write("rom.bin", rom);
  const ProgramRun run = run_program(std::string(TOOLS_DIR) + "/" + program.name,
                                     program.arguments(offset), dir.path());
  ASSERT_FALSE(run.signalled) << program.name << " " << what << "\n" << run.out;
  EXPECT_TRUE(run.status == 0 || run.status == 255)
      << program.name << " " << what << ": " << run.status;
  EXPECT_EQ(run.err, "") << program.name << " " << what;
  for (const std::string& output : program.outputs) {
    if (run.status != 0) {
      EXPECT_FALSE(dir.exists(output)) << program.name << " " << what << "\n" << run.out;
    }
  }
}

class DamagedInput : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DamagedInput, EndsCleanly) {
  // A fixed seed gives the same flip positions and noise on every run, so a failure can be
  // reproduced.
  std::mt19937 random(77);
  const Program program = programs()[GetParam()];
  const Bytes& valid = program.valid;
  // The good input decodes.
  {
    TempDir dir;
    dir.write("rom.bin", valid);
    const ProgramRun run = run_program(std::string(TOOLS_DIR) + "/" + program.name,
                                       program.arguments("0"), dir.path());
    ASSERT_EQ(run.status, 0) << program.name << "\n" << run.out;
    for (const std::string& output : program.outputs)
      EXPECT_TRUE(dir.exists(output)) << program.name;
  }
  // Truncations at every length.
  for (std::size_t cut = 0; cut < valid.size(); ++cut) {
    run_damaged(program, Bytes(valid.begin(), valid.begin() + static_cast<long>(cut)), "0",
                "cut at " + std::to_string(cut));
  }
  // Single-bit flips at many positions.
  for (std::size_t bit = 0; bit < valid.size() * 8; bit += 1 + random() % 9) {
    Bytes flipped = valid;
    flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    run_damaged(program, flipped, "0", "bit " + std::to_string(bit));
  }
  // Offsets past the end and negative.
  for (const std::string& offset :
       {hex(valid.size()), hex(valid.size() + 1), hex(valid.size() + 4096), std::string("FFFFFFFF"),
        std::string("80000000"), std::string("7FFFFFFF")}) {
    run_damaged(program, valid, offset, "offset " + offset);
  }
  // Headers with huge counts, alone and followed by noise.
  for (const Bytes& header : program.huge) {
    run_damaged(program, header, "0", "huge header");
    Bytes noisy = header;
    for (int i = 0; i < 2000; ++i) noisy.push_back(static_cast<std::uint8_t>(random()));
    run_damaged(program, noisy, "0", "huge header with noise");
  }
  // Random bytes and an empty file.
  run_damaged(program, {}, "0", "empty file");
  for (int i = 0; i < 10; ++i) {
    Bytes noise(1 + random() % 3000);
    for (std::uint8_t& byte : noise) byte = static_cast<std::uint8_t>(random());
    run_damaged(program, noise, "0", "noise " + std::to_string(i));
  }
}

// Each row's index is a parameter, and its label names the test instance.
INSTANTIATE_TEST_SUITE_P(EveryProgram, DamagedInput,
                         ::testing::Range<std::size_t>(0, programs().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           return programs()[param.param].label;
                         });

// The build's list of programs, from PROGRAMS ("TAMBRIX,QUIRNOL,...").
std::vector<std::string> built_programs() {
  std::vector<std::string> names;
  std::string list = PROGRAMS;
  // Splits on commas and skips empty pieces. Tracing "A,,B": "A" at 0, nothing between the commas,
  // "B" from 3 to the end. When `at` passes the end, the loop stops.
  for (std::size_t at = 0; at <= list.size();) {
    const std::size_t comma = std::min(list.find(',', at), list.size());
    if (comma > at) names.push_back(list.substr(at, comma - at));
    at = comma + 1;
  }
  return names;
}

// A program added to the build without a row here would escape the damaged-input runs.
TEST(DamagedInputTable, HasARowForEveryProgramOfTheBuild) {
  const std::vector<std::string> names = built_programs();
  // An empty or mis-split PROGRAMS would pass the loop below with nothing checked, so at least six
  // names are required.
  EXPECT_GE(names.size(), 6u);
  for (const std::string& name : names) {
    bool found = false;
    // GORVELT and TILEPNG each have two rows; any one of them is enough.
    for (const Program& program : programs()) found = found || program.name == name;
    EXPECT_TRUE(found) << name << " has no row in the damaged-input table";
  }
}

TEST(OutputFailure, ReportedWithoutSuccessAndNothingHalfWritten) {
  struct Case {
    std::string program;
    Bytes rom;
    Arguments arguments;  // OUT stands for the output name
    std::string out;      // what is printed, with OUT for the output name
  };
  const Bytes kozinski = {0x93, 0x00, 0x41, 0x42, 0xFE, 0xFF, 0xF8, 0x00};
  const Bytes nemesis = {0x00, 0x01, 0x80, 0x71, 0x00, 0xFF, 0x00, 0x00, 0x00};
  const Bytes enigma =
      EnigmaStreamWriter(genesis::EnigmaHeader{4, 0, 1, 0}).incrementing(10).end().bytes();
  const Bytes crackers = CrackersModuleBuilder(0x20, 0).literal(1).reference(1, 17).bytes();
  const std::string failure = "Could not write the output file OUT.\n\n";
  const Case cases[] = {
      {"TAMBRIX",
       kozinski,
       {"rom.bin", "OUT", "0"},
       "Decompressing archive....\tError!\n\n" + failure},
      {"QUIRNOL", enigma, {"rom.bin", "OUT", "0"}, "Decompressing file....\tError!\n\n" + failure},
      {"QUIRNOL",
       enigma,
       {"rom.bin", "OUT", "0", "-p"},
       "Decompressing file....\tError!\n\n" + failure},
      {"VOLSKAR",
       {0x00, 0x01},
       {"rom.bin", "OUT"},
       "Calculating common and increment values......\tDone!\nCompressing file......\t\t\t\tError!\n\n" +
           failure},
      {"GORVELT",
       nemesis,
       {"rom.bin", "OUT", "0", "-p"},
       "Decompressing dictionary....\tDone!\nDecompressing file....\t\tDone!\n\n" + failure},
      {"PILMARO",
       crackers,
       {"rom.bin", "OUT", "0", "-m", "-p"},
       "Decompressing module 1....\tError!\n\n" + failure},
      {"KOZPACK", {0x00, 0x01}, {"rom.bin", "OUT"}, "Compressing file......\tError!\n\n" + failure},
      {"NEMPACK",
       Bytes(32, 0x11),
       {"rom.bin", "OUT"},
       "Compressing file......\tError!\n\n" + failure},
      {"ENIPACK", {0x00, 0x01}, {"rom.bin", "OUT"}, "Compressing file......\tError!\n\n" + failure},
      {"TILEPNG",
       Bytes(32, 0x12),
       {"rom.bin", "OUT"},
       "Converting tiles to PNG......\tError!\n\n" + failure},
      {"CRACKPACK",
       Bytes(8, 0x11),
       {"OUT", "rom.bin", "20", "-m"},
       "Compressing module 1....\tDone!\nOriginal filesize:\t\t0x8\t\t8\nCompressed filesize:\t\t0xF\t\t15\nLoad "
       "location in VRAM:\t\t0x20\t\t32\nShift selector:\t\t\t0\nCompression rate:\t\t-87.50%\n\nError!\n\n" +
           failure},
  };
  for (const Case& c : cases) {
    for (const std::string& output :
         std::vector<std::string>{"/dev/full", "no-such-folder/out.bin", "plain/out.bin"}) {
      TempDir dir;
      dir.write("rom.bin", c.rom);
      dir.write("plain", {});
      Arguments arguments = c.arguments;
      for (std::string& argument : arguments) {
        if (argument == "OUT") argument = output;
      }
      std::string expected = c.out;
      // Each message names the output once, so replacing the first "OUT" is enough.
      expected.replace(expected.find("OUT"), 3, output);
      const ProgramRun run =
          run_program(std::string(TOOLS_DIR) + "/" + c.program, arguments, dir.path());
      EXPECT_EQ(run.out, expected) << c.program << " " << output;
      EXPECT_EQ(run.status, 255) << c.program << " " << output;
      EXPECT_EQ(run.err, "");
      // Only the two files the test wrote remain: no partial output and no leftover temporary
      // file.
      EXPECT_EQ(dir.names(), (std::vector<std::string>{"plain", "rom.bin"}))
          << c.program << " " << output;
    }
  }
  // In archive mode PILMARO names the file after the module: the digits go into a folder that
  // does not exist.
  TempDir dir;
  dir.write("rom.bin", crackers_archive({crackers}));
  // module_file_name turns "missing/out.bin" into "missing/out - 0x0020.bin", still inside the
  // folder that does not exist.
  const ProgramRun run = run_program(std::string(TOOLS_DIR) + "/PILMARO",
                                     {"rom.bin", "missing/out.bin", "0"}, dir.path());
  EXPECT_EQ(run.out,
            "Beginning decompression of 1 module.\n\nDecompressing module 1....\tError!\n\n"
            "Could not write the output file missing/out - 0x0020.bin.\n\n");
  EXPECT_EQ(run.status, 255);
}

}  // namespace
