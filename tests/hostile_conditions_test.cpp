// Every program under conditions a careful user meets sooner or later: memory that runs out,
// standard output closed under it, inputs that are pipes or devices, an input file overwritten by
// the program itself or cut short by another while it is mapped. Whatever happens, a run ends
// with status 0 or 255, writes nothing to standard error, and leaves an existing file under the
// output name untouched unless it has written the new one whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/crackers_module.h"
#include "support/enigma_stream.h"
#include "support/kozinski_stream.h"
#include "support/nemesis_archive.h"
#include "support/run_program.h"

#if defined(__SANITIZE_ADDRESS__)
#define PROGRAMS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PROGRAMS_SANITIZED 1
#endif
#endif

namespace {

using Bytes = std::vector<std::uint8_t>;
using Arguments = std::vector<std::string>;

const std::string INPUT_MEMORY = "There is not enough memory for the input file.\n\n";
const std::string AREA_MEMORY = "There is not enough memory for the output area.\n\n";
const std::string WORK_MEMORY = "There is not enough memory for the work tables.\n\n";
const std::string STREAM_MEMORY = "There is not enough memory for the compressed stream.\n\n";
const std::string ANY_MEMORY = "There is not enough memory to go on.\n\n";
const Bytes PRECIOUS = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', '\n'};

std::string tool(const std::string& name) { return std::string(TOOLS_DIR) + "/" + name; }

Bytes pattern(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i) {
    bytes[i] = static_cast<std::uint8_t>((i / 5 % 3) * 0x11 + (i / 40 % 2) + (i / 977 % 7));
  }
  return bytes;
}

Bytes followed_by_zeros(Bytes bytes, std::size_t zeros) {
  bytes.resize(bytes.size() + zeros, 0);
  return bytes;
}

struct MemoryCase {
  std::string program;
  Bytes rom;                              // written as rom.bin
  Arguments arguments;                    // the output, where there is one, is out.bin
  std::vector<std::string> must_fail_on;  // the texts some limit of the sweep must bring out
  std::uint64_t step;                     // of the sweep, in bytes
};

std::vector<MemoryCase> memory_cases() {
  std::vector<MemoryCase> all;
  const std::size_t filler = 3 << 20;
  all.push_back({"TAMBRIX",
                 followed_by_zeros(compress_kozinski(pattern(5000)), filler),
                 {"rom.bin", "out.bin", "0"},
                 {INPUT_MEMORY, AREA_MEMORY},
                 64 << 10});

  genesis::EnigmaHeader header{11, 0x18, 0x0010, 0x0000};
  EnigmaStreamWriter enigma(header);
  enigma.incrementing(16).common(9).list({0x8001, 0x0802, 0x0003}).ascending(4, 0x0020).end();
  all.push_back({"QUIRNOL",
                 followed_by_zeros(enigma.bytes(), filler),
                 {"rom.bin", "out.bin", "0"},
                 {INPUT_MEMORY, AREA_MEMORY},
                 64 << 10});

  // Words with little order, so that the stream is long too.
  Bytes words(3 << 19);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
  all.push_back({"VOLSKAR",
                 words,
                 {"rom.bin", "out.bin"},
                 {INPUT_MEMORY, WORK_MEMORY, STREAM_MEMORY},
                 32 << 10});

  all.push_back({"GORVELT",
                 followed_by_zeros(compress_nemesis(pattern(32 * 8192), false), filler),
                 {"rom.bin", "out.bin", "0"},
                 {INPUT_MEMORY, AREA_MEMORY},
                 32 << 10});

  // 20000 archives of one tile, ten bytes apart: their list of offsets is a table that grows as the
  // scan goes.
  Bytes image;
  for (int i = 0; i < 20000; ++i)
    image.insert(image.end(), {0x00, 0x01, 0x80, 0x71, 0x00, 0xFF, 0, 0, 0, 0});
  image.resize(2 << 20, 0x00);
  all.push_back(
      {"BRATHUSK", image, {"rom.bin", "-n"}, {INPUT_MEMORY, AREA_MEMORY, WORK_MEMORY}, 16 << 10});

  CrackersModuleBuilder module(0x0020, 1);
  for (std::uint8_t b : pattern(40)) module.literal(b);
  module.reference(3, 9).literal(7);
  all.push_back({"PILMARO",
                 followed_by_zeros(module.bytes(), filler),
                 {"rom.bin", "out.bin", "0", "-m"},
                 {INPUT_MEMORY, AREA_MEMORY},
                 256 << 10});
  all.push_back({"KOZMOD",
                 followed_by_zeros(compress_kozinski_moduled(pattern(60000)), filler),
                 {"rom.bin", "out.bin", "0"},
                 {INPUT_MEMORY, AREA_MEMORY},
                 16 << 10});
  // The image is its own new data: the archive at 0 put back as it is, into out.bin.
  all.push_back({"ROMPUT",
                 compress_kozinski(pattern(100000)),
                 {"rom.bin", "rom.bin", "0", "kozinski", "-e", "-o", "out.bin"},
                 {ANY_MEMORY},
                 64 << 10});
  all.push_back({"MAPPNG",
                 pattern(128 * 64 * 2),
                 {"rom.bin", "out.bin", "-w", "128", "-a", "rom.bin"},
                 {ANY_MEMORY},
                 16 << 10});
  all.push_back({"KOZPACK",
                 pattern(1000000),
                 {"rom.bin", "out.bin"},
                 {INPUT_MEMORY, WORK_MEMORY},
                 256 << 10});
  all.push_back({"NEMPACK",
                 pattern(32 * 19200),
                 {"rom.bin", "out.bin"},
                 {INPUT_MEMORY, WORK_MEMORY},
                 1 << 20});
  all.push_back({"CRACKPACK",
                 pattern(600000),
                 {"out.bin", "rom.bin", "20"},
                 {INPUT_MEMORY, WORK_MEMORY},
                 256 << 10});
  all.push_back(
      {"TILEPNG", pattern(32 * 20000), {"rom.bin", "out.bin"}, {INPUT_MEMORY}, 256 << 10});
  all.push_back(
      {"ENIPACK", pattern(600000), {"rom.bin", "out.bin"}, {INPUT_MEMORY, WORK_MEMORY}, 256 << 10});
  return all;
}

// The least address space in which the program starts and prints its usage text cleanly: below it
// the loader itself fails, and nothing of ours runs.
std::uint64_t starting_limit(const std::string& program, const TempDir& dir) {
  std::uint64_t low = 1 << 20;    // fails
  std::uint64_t high = 1u << 30;  // starts
  while (high - low > (64u << 10)) {
    RunOptions options;
    options.address_space_limit = (low + high) / 2;
    const ProgramRun run = run_program(tool(program), {}, dir.path(), options);
    const bool started = !run.signalled && run.status == 255 && run.err.empty() && !run.out.empty();
    (started ? high : low) = options.address_space_limit;
  }
  return high;
}

// How far above the least address space the sweep starts: enough for the C library's own small
// needs (opening a file, the console's buffer), so that the first allocations to fail are ours.
constexpr std::uint64_t MARGIN = 512 << 10;

// Sweeps the address space limit upward from just above what the program needs to start, in
// small steps, until the run succeeds: on the way each allocation of the run fails in turn, and
// every failed run must be a clean one.
TEST(MemoryLimit, EveryAllocationFailingInTurnEndsCleanly) {
#ifdef PROGRAMS_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#endif
  for (const MemoryCase& c : memory_cases()) {
    TempDir dir;
    dir.write("rom.bin", c.rom);
    const std::uint64_t start = starting_limit(c.program, dir) + MARGIN;
    std::set<std::string> seen;
    bool succeeded = false;
    for (std::uint64_t limit = start; !succeeded && limit < start + (64u << 20); limit += c.step) {
      dir.write("out.bin", PRECIOUS);
      RunOptions options;
      options.address_space_limit = limit;
      const ProgramRun run = run_program(tool(c.program), c.arguments, dir.path(), options);
      const std::string at =
          c.program + " at " + std::to_string(limit - start + MARGIN) + " bytes above the start";
      ASSERT_FALSE(run.signalled) << at << "\n" << run.out;
      ASSERT_EQ(run.err, "") << at;
      if (run.status == 0) {
        succeeded = true;
        if (c.program != "BRATHUSK") {
          EXPECT_NE(dir.read("out.bin"), PRECIOUS) << at;
        }
        continue;
      }
      ASSERT_EQ(run.status, 255) << at << "\n" << run.out;
      std::string text;
      for (const std::string& memory :
           {INPUT_MEMORY, AREA_MEMORY, WORK_MEMORY, STREAM_MEMORY, ANY_MEMORY}) {
        if (run.out.size() >= memory.size() &&
            run.out.compare(run.out.size() - memory.size(), memory.size(), memory) == 0) {
          text = memory;
        }
      }
      ASSERT_NE(text, "") << at << ": the run fails for another reason\n" << run.out;
      seen.insert(text);
      EXPECT_EQ(dir.read("out.bin"), PRECIOUS) << at;
      EXPECT_FALSE(dir.exists("rom")) << at;  // BRATHUSK's folder
    }
    EXPECT_TRUE(succeeded) << c.program;
    for (const std::string& text : c.must_fail_on) {
      EXPECT_TRUE(seen.count(text) == 1) << c.program << " never failed with: " << text;
    }
  }
}

// Standard output closed under a program does not stop it halfway through a file: the file is
// written whole.
TEST(ClosedOutput, TheFileIsStillWrittenWhole) {
  Bytes words(2 << 20);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::uint8_t>(i * 2654435761u >> 11);
  const Bytes level = pattern(300000);
  struct Case {
    std::string program;
    Bytes rom;
    Arguments arguments;
  };
  const Case cases[] = {
      {"VOLSKAR", words, {"rom.bin", "out.bin"}},
      {"TAMBRIX", compress_kozinski(level), {"rom.bin", "out.bin", "0"}},
  };
  for (const Case& c : cases) {
    TempDir reference;
    reference.write("rom.bin", c.rom);
    ASSERT_EQ(run_program(tool(c.program), c.arguments, reference.path()).status, 0) << c.program;
    for (int attempt = 0; attempt < 3; ++attempt) {
      TempDir dir;
      dir.write("rom.bin", c.rom);
      dir.write("out.bin", PRECIOUS);
      RunOptions options;
      options.output_closed = true;
      const ProgramRun run = run_program(tool(c.program), c.arguments, dir.path(), options);
      EXPECT_FALSE(run.signalled) << c.program;
      EXPECT_EQ(run.status, 0) << c.program;
      EXPECT_EQ(run.err, "") << c.program;
      EXPECT_EQ(dir.read("out.bin"), reference.read("out.bin")) << c.program;
    }
  }
}

// An input that is a pipe or a device is read to its end, as a file would be.
TEST(DeviceInput, PipesAndDevicesAreReadToTheirEnd) {
  const Bytes level = pattern(5000);
  const Bytes stream = compress_kozinski(level);
  TempDir dir;
  const ProgramRun piped = run_program(tool("TAMBRIX"), {"/dev/stdin", "out.bin", "0"}, dir.path(),
                                       std::string(stream.begin(), stream.end()));
  EXPECT_EQ(piped.status, 0) << piped.out;
  EXPECT_EQ(dir.read("out.bin"), level);

  // An empty device is an empty image: the archive runs outside it at once.
  const ProgramRun empty = run_program(tool("TAMBRIX"), {"/dev/null", "out2.bin", "0"}, dir.path());
  EXPECT_EQ(
      empty.out,
      "Decompressing archive....\tError!\n\nThe archive runs outside the file: the byte at 0x0 is not in it.\n\n");
  EXPECT_EQ(empty.status, 255);
  EXPECT_FALSE(dir.exists("out2.bin"));
}

// A device that never ends is refused when memory runs short, without reading on.
TEST(DeviceInput, AnEndlessDeviceUnderAMemoryLimitIsRefused) {
#ifdef PROGRAMS_SANITIZED
  GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
#endif
  TempDir dir;
  for (const std::string program : {"TAMBRIX", "QUIRNOL", "GORVELT", "PILMARO"}) {
    RunOptions options;
    options.address_space_limit = 256u << 20;
    const ProgramRun run =
        run_program(tool(program), {"/dev/zero", "out.bin", "0"}, dir.path(), options);
    EXPECT_EQ(run.out, INPUT_MEMORY) << program;
    EXPECT_EQ(run.status, 255) << program;
    EXPECT_EQ(run.err, "") << program;
    EXPECT_FALSE(dir.exists("out.bin")) << program;
  }
}

// A program that creates an output file over its own input while it still reads the input (here
// PILMARO, whose first module file has the input's name) reads the input as it was.
TEST(MappedInput, AnOutputCreatedOverTheInputLeavesTheInputWhole) {
  const Bytes first = pattern(3000);
  Bytes second = pattern(5000);
  std::reverse(second.begin(), second.end());
  const Bytes archive = crackers_archive(
      {compress_crackers_module(0x0000, 1, first), compress_crackers_module(0x1000, 1, second)});
  TempDir dir;
  dir.write("art - 0x0000.bin", archive);
  const ProgramRun run =
      run_program(tool("PILMARO"), {"art - 0x0000.bin", "art.bin", "0"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_FALSE(run.signalled);
  EXPECT_EQ(run.err, "");
  const Bytes decoded_first = dir.read("art - 0x0000.bin");
  const Bytes decoded_second = dir.read("art - 0x1000.bin");
  EXPECT_TRUE(std::equal(first.begin(), first.end(), decoded_first.begin()));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), decoded_second.begin()));
}

// Another program cutting the input short while it is mapped ends the run with a clear text and
// status 255, and the output file is not left behind (a run that finished first writes it whole).
TEST(MappedInput, AnInputCutShortMeanwhileEndsTheRunCleanly) {
#ifdef PROGRAMS_SANITIZED
  GTEST_SKIP() << "AddressSanitizer takes the bus error for a fault of its own";
#endif
  Bytes data(1 << 20);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 27);
  int cut_short = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    TempDir dir;
    dir.write("art.bin", data);
    const std::string report = (dir / "report.txt").string();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int out = open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open((dir / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(out, STDOUT_FILENO);
      dup2(err, STDERR_FILENO);
      if (chdir(dir.path().c_str()) != 0) _exit(99);
      const std::string program = tool("KOZPACK");
      execl(program.c_str(), program.c_str(), "art.bin", "out.bin", static_cast<char*>(nullptr));
      _exit(98);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(truncate((dir / "art.bin").c_str(), 4096), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    const Bytes printed = dir.read("report.txt");
    const std::string text(printed.begin(), printed.end());
    EXPECT_TRUE(dir.read("err.txt").empty());
    if (WEXITSTATUS(status) == 255) {
      ++cut_short;
      EXPECT_EQ(
          text,
          "Compressing file......\tThe input file was cut short by another program while it was being read.\n\n");
      EXPECT_FALSE(dir.exists("out.bin"));
    } else {
      EXPECT_EQ(WEXITSTATUS(status), 0) << text;
      EXPECT_TRUE(dir.exists("out.bin"));
    }
  }
  EXPECT_GT(cut_short, 0);
}

}  // namespace
