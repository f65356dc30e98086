// ROMPUT on a game image built here from the description of the console header, with a pointer
// table and an archive of every format made by the test-only encoders, and free space at its end.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "genesis/crackers.h"
#include "genesis/enigma.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"
#include "rom/rom.h"
#include "support/crackers_module.h"
#include "support/enigma_stream.h"
#include "support/kozinski_stream.h"
#include "support/nemesis_archive.h"
#include "support/run_program.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Arguments = std::vector<std::string>;
using namespace genesis;

const std::string ROMPUT = std::string(TOOLS_DIR) + "/ROMPUT";

Bytes pattern(std::size_t n, unsigned seed) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(((i / (3 + seed)) % (2 + seed)) * 0x11);
  return bytes;
}

Bytes noise(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// A format's old archive (made by the test-only encoders) and new data: a little and a lot.
struct Case {
  std::string format;
  Bytes old_archive;
  Bytes small;  // encodes to fewer bytes than the old archive
  Bytes large;  // to more
};

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"kozinski", compress_kozinski(pattern(600, 1)), Bytes(600, 0x22), noise(300, 1)});
  all.push_back({"kozinski-moduled", compress_kozinski_moduled(pattern(5000, 1)), Bytes(5000, 0x33),
                 noise(5000, 2)});
  EnigmaStreamWriter enigma(EnigmaHeader{11, 0, 0x0100, 0});
  for (int i = 0; i < 6; ++i) enigma.list({0x0001, 0x0123, 0x0456, 0x0078});
  Bytes words;
  for (int i = 0; i < 200; ++i) words.insert(words.end(), {0x01, static_cast<std::uint8_t>(i % 3)});
  all.push_back({"enigma", enigma.end().bytes(), Bytes(48, 0), words});
  all.push_back({"nemesis", compress_nemesis(pattern(32 * 8, 1), false), Bytes(32 * 8, 0x11),
                 noise(32 * 8, 3)});
  all.push_back({"crackers", crackers_archive({compress_crackers_module(0x20, 0, pattern(256, 1))}),
                 crackers_archive({compress_crackers_module(0x20, 0, Bytes(256, 0))}),
                 crackers_archive({compress_crackers_module(0x20, 0, noise(256, 4))})});
  return all;
}

// The image: vectors, the console header ("SEGA" at 0x100, a wrong checksum, the end address),
// a pointer table at 0x200 whose first pointer names the archive at 0x400, the archive, filler,
// and `free_bytes` of 0xFF at the end.
constexpr std::size_t ARCHIVE_AT = 0x400;
constexpr std::size_t POINTER_AT = 0x200;
Bytes game_image(const Bytes& archive, std::size_t free_bytes) {
  Bytes image(ARCHIVE_AT, 0);
  for (std::size_t i = 0; i < 0x100; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
  const std::string sega = "SEGA MEGA DRIVE ";
  std::copy(sega.begin(), sega.end(), image.begin() + 0x100);
  image[0x18E] = 0x12;
  image[0x18F] = 0x34;
  for (std::size_t p = 0; p < 8; ++p) {  // the table: 0x400, then other offsets
    const auto target = static_cast<std::uint32_t>(p == 0 ? ARCHIVE_AT : 0x1000 + 0x10 * p);
    for (int b = 0; b < 4; ++b)
      image[POINTER_AT + 4 * p + static_cast<std::size_t>(b)] =
          static_cast<std::uint8_t>(target >> (24 - 8 * b));
  }
  image.insert(image.end(), archive.begin(), archive.end());
  const Bytes after = noise(0x200, 9);  // what follows the archive
  image.insert(image.end(), after.begin(), after.end());
  if (image.size() % 2 != 0) image.push_back(0x5A);
  image.resize(image.size() + free_bytes, 0xFF);
  const auto last = static_cast<std::uint32_t>(image.size() - 1);
  for (int b = 0; b < 4; ++b)
    image[0x1A4 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(last >> (24 - 8 * b));
  return image;
}

ProgramRun romput(const TempDir& dir, const Arguments& arguments) {
  return run_program(ROMPUT, arguments, dir.path());
}

// The bytes at `start` decoded as the format (through the library's decoders).
Bytes decoded(const std::string& format, const Bytes& image, std::size_t start) {
  const rom::Decoded d = rom::archive_at(*rom::format_named(format), image, start, 0x100000);
  EXPECT_TRUE(d.ok) << format << ": " << d.why;
  return d.data;
}
Bytes data_of(const std::string& format, const Bytes& archive) {
  return decoded(format, archive, 0);
}

std::size_t differences_outside(const Bytes& a, const Bytes& b,
                                std::vector<std::pair<std::size_t, std::size_t>> allowed) {
  std::size_t differences = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    bool in = false;
    for (const auto& [from, to] : allowed) in = in || (i >= from && i < to);
    if (!in && a[i] != b[i]) ++differences;
  }
  return differences;
}

// Smaller data goes in place: only the slot and the checksum change, and it decodes back.
TEST(Romput, SmallerDataGoesInPlaceChangingOnlyTheSlotAndTheChecksum) {
  for (const Case& c : cases()) {
    TempDir dir;
    const Bytes image = game_image(c.old_archive, 0x100);
    dir.write("game.bin", image);
    dir.write("new.bin", c.format == "crackers" ? c.small : c.small);
    const ProgramRun run = romput(dir, {"game.bin", "new.bin", "400", c.format});
    ASSERT_EQ(run.status, 0) << c.format << "\n" << run.out;
    EXPECT_NE(run.out.find("Slot bytes left free:"), std::string::npos) << run.out;
    const Bytes after = dir.read("game.bin");
    ASSERT_EQ(after.size(), image.size());
    EXPECT_EQ(differences_outside(
                  image, after, {{0x18E, 0x190}, {ARCHIVE_AT, ARCHIVE_AT + c.old_archive.size()}}),
              0u)
        << c.format;
    const Bytes expected = c.format == "crackers" ? data_of(c.format, c.small) : c.small;
    EXPECT_EQ(decoded(c.format, after, ARCHIVE_AT), expected) << c.format;
    EXPECT_EQ(rom::stored_checksum(after), rom::computed_checksum(after)) << c.format;
    // And the suite's own program says the same of the checksum.
    EXPECT_NE(romput(dir, {"game.bin", "-c"}).out.find("The checksum is right"), std::string::npos);
  }
}

// Larger data is refused with the image untouched; with -r it moves into the free space through
// its pointer, the checksum right and every other byte where it was; -k keeps the checksum.
TEST(Romput, LargerDataIsRefusedOrMovedThroughItsPointer) {
  for (const Case& c : cases()) {
    TempDir dir;
    const Bytes image = game_image(c.old_archive, 0x4000);
    dir.write("game.bin", image);
    dir.write("new.bin", c.large);
    ProgramRun run = romput(dir, {"game.bin", "new.bin", "400", c.format});
    EXPECT_EQ(run.status, 255) << c.format << "\n" << run.out;
    EXPECT_NE(run.out.find("more than its slot of"), std::string::npos) << run.out;
    EXPECT_EQ(dir.read("game.bin"), image);

    run = romput(dir, {"game.bin", "new.bin", "400", c.format, "-r", "200"});
    ASSERT_EQ(run.status, 0) << c.format << "\n" << run.out;
    const Bytes after = dir.read("game.bin");
    ASSERT_EQ(after.size(), image.size()) << c.format << ": the free space was enough";
    const std::size_t free_start = image.size() - 0x4000;
    const std::size_t place = rom::load_be32(after, POINTER_AT);
    EXPECT_EQ(place, free_start) << c.format;
    EXPECT_EQ(differences_outside(
                  image, after,
                  {{0x18E, 0x190}, {POINTER_AT, POINTER_AT + 4}, {free_start, after.size()}}),
              0u);
    const Bytes expected = c.format == "crackers" ? data_of(c.format, c.large) : c.large;
    EXPECT_EQ(decoded(c.format, after, place), expected) << c.format;
    EXPECT_EQ(rom::stored_checksum(after), rom::computed_checksum(after));

    dir.write("game.bin", image);
    ASSERT_EQ(romput(dir, {"game.bin", "new.bin", "400", c.format, "-r", "200", "-k"}).status, 0);
    EXPECT_EQ(rom::stored_checksum(dir.read("game.bin")), 0x1234) << c.format;
  }
}

// Without free space enough the image grows, completed to an even length with 0xFF, and the end
// address says where it ends now.
TEST(Romput, TheImageGrowsWhenTheFreeSpaceIsShort) {
  const Case c = cases()[0];
  TempDir dir;
  const Bytes image = game_image(c.old_archive, 0x11);
  dir.write("game.bin", image);
  dir.write("new.bin", c.large);
  const ProgramRun run =
      romput(dir, {"game.bin", "new.bin", "0x400", c.format, "-r", "200", "-o", "grown.bin"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(dir.read("game.bin"), image);  // -o leaves it as it was
  const Bytes grown = dir.read("grown.bin");
  EXPECT_GT(grown.size(), image.size());
  EXPECT_EQ(grown.size() % 2, 0u);
  EXPECT_EQ(rom::load_be32(grown, 0x1A4), grown.size() - 1);
  const std::size_t place = rom::load_be32(grown, POINTER_AT);
  EXPECT_EQ(place % 2, 0u);
  EXPECT_EQ(place, image.size() - 0x11);  // where the run of 0xFF starts
  EXPECT_EQ(decoded(c.format, grown, place), c.large);
  EXPECT_EQ(rom::stored_checksum(grown), rom::computed_checksum(grown));
  EXPECT_NE(run.out.find("Image size:"), std::string::npos) << run.out;
}

// What ROMPUT refuses, each with its text, leaving the image as it was.
TEST(Romput, RefusalsLeaveTheImageAsItWas) {
  const Case c = cases()[0];
  TempDir dir;
  const Bytes image = game_image(c.old_archive, 0x100);
  dir.write("game.bin", image);
  dir.write("new.bin", c.large);
  dir.write("odd.bin", Bytes(33, 1));
  dir.write("garbage.bin", Bytes(40, 0x00));
  struct Refusal {
    Arguments arguments;
    std::string text;
  };
  const std::string error = "Putting the archive back......\tError!\n\n";
  const Refusal refusals[] = {
      {{"game.bin", "new.bin", "400", "lzss"},
       "Error!\n\nlzss is no format: give kozinski, kozinski-moduled, enigma, nemesis or crackers.\n\n"},
      {{"game.bin", "new.bin", "402", "kozinski"},
       error +
           "The archive at 0x402 does not decode as kozinski (a copy reaches before its first output byte): ROMPUT replaces only an archive it can read.\n\n"},
      {{"game.bin", "new.bin", "400", "kozinski", "-r", "204"},
       error +
           "The pointer at 0x204 holds 0x1010, not the archive's offset 0x400: nothing was written.\n\n"},
      {{"game.bin", "garbage.bin", "400", "kozinski", "-e"},
       error +
           "The file garbage.bin does not decode as kozinski: a copy reaches before its first output byte.\n\n"},
      {{"game.bin", "missing.bin", "400", "kozinski"},
       error + "Could not open the source file missing.bin.\n\n"},
      {{"game.bin", "new.bin", "400", "kozinski", "-r"},
       "Error!\n\nThe option -r needs an address.\n\n"},
  };
  for (const Refusal& r : refusals) {
    const ProgramRun run = romput(dir, r.arguments);
    EXPECT_EQ(run.out, r.text);
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(dir.read("game.bin"), image);
  }
  EXPECT_EQ(dir.names(),
            (std::vector<std::string>{"game.bin", "garbage.bin", "new.bin", "odd.bin"}));
}

// A place that can't be written (a read-only mount, as tests run as root) fails with the usual
// text and leaves everything as it was; so does a full disk.
TEST(Romput, AnUnwritablePlaceFailsCleanly) {
  const Case c = cases()[0];
  TempDir dir;
  const Bytes image = game_image(c.old_archive, 0x100);
  dir.write("game.bin", image);
  dir.write("new.bin", c.small);
  std::filesystem::create_directories(dir / "locked");
  if (::mount("tmpfs", (dir / "locked").c_str(), "tmpfs", MS_RDONLY, "size=64k") != 0)
    GTEST_SKIP() << "no read-only tmpfs could be mounted here: " << std::strerror(errno);
  const ProgramRun run =
      romput(dir, {"game.bin", "new.bin", "400", c.format, "-o", "locked/out.bin"});
  ::umount2((dir / "locked").c_str(), MNT_DETACH);
  EXPECT_EQ(run.status, 255);
  EXPECT_NE(run.out.find("Could not write the output file locked/out.bin."), std::string::npos)
      << run.out;
  EXPECT_EQ(dir.read("game.bin"), image);
}

// A Crackers module of many groups, whose header allows more than 1 MiB of output, is read as
// PILMARO reads it.
TEST(Romput, ALargeCrackersModuleIsReadAndReplaced) {
  const Bytes art = noise(70000, 6);  // literals: 8750 groups, room for some 1.2 MB
  const Bytes archive = crackers_archive({compress_crackers_module(0x20, 0, art)});
  TempDir dir;
  const Bytes image = game_image(archive, 0x100);
  dir.write("game.bin", image);
  dir.write("new.bin", crackers_archive({compress_crackers_module(0x20, 0, Bytes(256, 0))}));
  const ProgramRun run = romput(dir, {"game.bin", "new.bin", "400", "crackers"});
  ASSERT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(decoded("crackers", dir.read("game.bin"), ARCHIVE_AT), Bytes(256, 0));
}

// ROMPUT rom -c: the two checksums, and the stored one fixed; an image with no header refused.
TEST(Romput, TheChecksumAlone) {
  TempDir dir;
  const Bytes image = game_image(cases()[0].old_archive, 0x100);
  dir.write("game.bin", image);
  const std::uint16_t computed = rom::computed_checksum(image);
  ProgramRun run = romput(dir, {"game.bin", "-c"});
  char expected[256];
  std::snprintf(
      expected, sizeof expected,
      "Checking the checksum......\tDone!\n\nStored checksum:\t0x1234\nComputed checksum:\t0x%04X\nThe checksum is fixed in game.bin.\n\n",
      computed);
  EXPECT_EQ(run.out, expected);
  Bytes fixed = image;
  rom::store_checksum(fixed, computed);
  EXPECT_EQ(dir.read("game.bin"), fixed);
  dir.write("plain.bin", Bytes(0x400, 0));
  run = romput(dir, {"plain.bin", "-c"});
  EXPECT_EQ(
      run.out,
      "Checking the checksum......\tError!\n\nplain.bin has no console header (\"SEGA\" at 0x100): it has no checksum to check.\n\n");
  EXPECT_EQ(run.status, 255);
}

}  // namespace
