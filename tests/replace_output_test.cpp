// Every program that writes a file replaces the file that was there only once the new one is
// whole: on a full disk, under a file-size limit, or with its own input as output, a failed run
// leaves the old file byte for byte and no temporary file beside it. Links are followed, devices
// written directly, permission bits kept.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "support/crackers_module.h"
#include "support/enigma_stream.h"
#include "support/kozinski_stream.h"
#include "support/nemesis_archive.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Arguments = std::vector<std::string>;
namespace fs = std::filesystem;

const Bytes PRECIOUS = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's', '\n'};

Bytes noise(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A successful run of a program whose output (`output`, in the run's folder) is over 8 KiB.
struct Writer {
  std::string program;
  std::vector<std::pair<std::string, Bytes>> inputs;
  Arguments arguments;
  std::string output;
};

std::vector<Writer> writers() {
  const Bytes signature = {0x02, 0x47, 0x00, 0x0F, 0x02, 0x41, 0x00, 0x70,
                           0x8E, 0x41, 0x02, 0x40, 0x00, 0x0F, 0x12, 0x00};
  Bytes scanned(0x600, 0);  // BRATHUSK's image: its code, then an archive of 2 tiles at 0x400
  std::copy(signature.begin(), signature.end(), scanned.begin() + 0x200);
  const Bytes archive = compress_nemesis(Bytes(64, 0x12), false);
  std::copy(archive.begin(), archive.end(), scanned.begin() + 0x400);
  EnigmaStreamWriter enigma(genesis::EnigmaHeader{4, 0, 1, 0});
  enigma.incrementing(10).end();
  return {
      {"TAMBRIX",
       {{"rom.bin", compress_kozinski(noise(9000, 1))}},
       {"rom.bin", "out.bin", "0"},
       "out.bin"},
      {"QUIRNOL", {{"rom.bin", enigma.bytes()}}, {"rom.bin", "out.bin", "0", "-p"}, "out.bin"},
      {"VOLSKAR", {{"words.bin", noise(12000, 2)}}, {"words.bin", "out.bin"}, "out.bin"},
      {"GORVELT", {{"rom.bin", archive}}, {"rom.bin", "out.bin", "0", "-p"}, "out.bin"},
      {"BRATHUSK", {{"game.bin", scanned}}, {"game.bin", "-p"}, "game/00000400.smd"},
      {"PILMARO",
       {{"rom.bin", CrackersModuleBuilder(0x20, 0).literal(1).reference(1, 17).bytes()}},
       {"rom.bin", "out.bin", "0", "-m", "-p"},
       "out.bin"},
      {"KOZPACK", {{"data.bin", noise(9000, 3)}}, {"data.bin", "out.bin"}, "out.bin"},
      {"NEMPACK", {{"tiles.bin", noise(9600, 4)}}, {"tiles.bin", "out.bin"}, "out.bin"},
      {"CRACKPACK", {{"data.bin", noise(9000, 5)}}, {"out.bin", "data.bin", "20"}, "out.bin"},
      {"ENIPACK", {{"words.bin", noise(12000, 6)}}, {"words.bin", "out.bin"}, "out.bin"},
      {"TILEPNG", {{"tiles.bin", noise(12800, 7)}}, {"tiles.bin", "out.bin"}, "out.bin"},
      {"ROMPUT",
       {{"rom.bin", compress_kozinski(noise(9000, 8))}},
       {"rom.bin", "rom.bin", "0", "kozinski", "-e", "-o", "out.bin"},
       "out.bin"},
  };
}

std::string tool(const std::string& name) { return std::string(TOOLS_DIR) + "/" + name; }

void put(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

Bytes get(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> names_under(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// A 64 KiB file system of its own, mounted for the test, or nothing where it can't be mounted.
class SmallDisk {
 public:
  explicit SmallDisk(const fs::path& where) : path_(where) {
    fs::create_directories(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Fills what is left of it with one file.
  void fill() const {
    std::FILE* file = std::fopen((path_ / "filler").c_str(), "wb");
    const Bytes block(512, 0xFF);
    while (std::fwrite(block.data(), 1, block.size(), file) == block.size() &&
           std::fflush(file) == 0) {
    }
    std::fclose(file);
  }

 private:
  fs::path path_;
  bool mounted_ = false;
  std::string why_;
};

TEST(ReplaceOutput, AFullDiskLeavesTheFileThatWasThere) {
  for (const Writer& w : writers()) {
    TempDir dir;
    const SmallDisk disk(dir / "disk");
    if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here: " << disk.why();
    for (const auto& [name, bytes] : w.inputs) put(dir / "disk" / name, bytes);
    put(dir / "disk" / w.output, PRECIOUS);
    disk.fill();
    const std::vector<std::string> before = names_under(dir / "disk");
    const ProgramRun run = run_program(tool(w.program), w.arguments, dir / "disk");
    EXPECT_EQ(run.status, 255) << w.program << "\n" << run.out;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(get(dir / "disk" / w.output), PRECIOUS) << w.program;
    EXPECT_EQ(names_under(dir / "disk"), before) << w.program << ": a temporary file was left";
  }
}

TEST(ReplaceOutput, AFileSizeLimitIsAWriteFailureThatLeavesTheFileThatWasThere) {
  for (const Writer& w : writers()) {
    TempDir dir;
    for (const auto& [name, bytes] : w.inputs) put(dir / name, bytes);
    put(dir / w.output, PRECIOUS);
    const std::vector<std::string> before = names_under(dir.path());
    RunOptions options;
    options.file_size_limit = 4096;
    const ProgramRun run = run_program(tool(w.program), w.arguments, dir.path(), options);
    EXPECT_FALSE(run.signalled) << w.program;
    EXPECT_EQ(run.status, 255) << w.program << "\n" << run.out;
    EXPECT_NE(run.out.find("Could not write the output file"), std::string::npos)
        << w.program << "\n"
        << run.out;
    EXPECT_EQ(get(dir / w.output), PRECIOUS) << w.program;
    EXPECT_EQ(names_under(dir.path()), before) << w.program;
  }
}

// The same runs succeed, replacing the file with the permission bits it had; and through a link,
// whose target is replaced while the link stays.
TEST(ReplaceOutput, AWholeFileReplacesTheOldOneWithItsPermissionsAndThroughLinks) {
  for (const Writer& w : writers()) {
    TempDir dir;
    for (const auto& [name, bytes] : w.inputs) put(dir / name, bytes);
    put(dir / "real.bin", PRECIOUS);
    ::chmod((dir / "real.bin").c_str(), 0640);
    fs::create_directories((dir / w.output).parent_path());
    fs::create_symlink(dir / "real.bin", dir / w.output);
    const ProgramRun run = run_program(tool(w.program), w.arguments, dir.path());
    ASSERT_EQ(run.status, 0) << w.program << "\n" << run.out;
    EXPECT_TRUE(fs::is_symlink(dir / w.output)) << w.program;
    EXPECT_GT(get(dir / "real.bin").size(), 8192u) << w.program;
    struct stat status {};
    ::stat((dir / "real.bin").c_str(), &status);
    EXPECT_EQ(status.st_mode & 07777, 0640u) << w.program;
  }
}

// A device given as output is written as it is: /dev/null stays the device.
TEST(ReplaceOutput, DevicesAreWrittenDirectly) {
  for (const Writer& w : writers()) {
    if (w.program == "BRATHUSK") continue;  // it names its outputs itself
    TempDir dir;
    for (const auto& [name, bytes] : w.inputs) put(dir / name, bytes);
    Arguments arguments = w.arguments;
    std::replace(arguments.begin(), arguments.end(), w.output, std::string("/dev/null"));
    const ProgramRun run = run_program(tool(w.program), arguments, dir.path());
    EXPECT_EQ(run.status, 0) << w.program << "\n" << run.out;
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
  }
}

// A file compressed onto itself: replaced when the stream is whole, kept when it can't be.
TEST(ReplaceOutput, AnInputGivenAsOutputIsKeptUntilTheNewFileIsWhole) {
  const Bytes data = noise(9000, 8);
  TempDir dir;
  dir.write("in.bin", data);
  ASSERT_EQ(run_program(tool("KOZPACK"), {"in.bin", "in.bin"}, dir.path()).status, 0);
  ASSERT_EQ(run_program(tool("TAMBRIX"), {"in.bin", "back.bin", "0"}, dir.path()).status, 0);
  EXPECT_EQ(dir.read("back.bin"), data);

  const SmallDisk disk(dir / "disk");
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs could be mounted here: " << disk.why();
  put(dir / "disk" / "in.bin", data);
  disk.fill();
  const ProgramRun run = run_program(tool("KOZPACK"), {"in.bin", "in.bin"}, dir / "disk");
  EXPECT_EQ(run.status, 255) << run.out;
  EXPECT_EQ(get(dir / "disk" / "in.bin"), data);
}

}  // namespace
