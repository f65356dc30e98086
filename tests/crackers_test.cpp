/*
 * Checks the Crackers decoder, the archive header reader and the module file naming through fixed
 * byte modules and modules made by CrackersModuleBuilder. Each module is placed at 0x100 in an
 * image that ends where the module ends, and decoded into one shared output area of
 * CRACKERS_OUTPUT_SIZE bytes. The layout the tests rely on is six header bytes (load location, two
 * more bytes, control word), then one flag byte before each group of eight one-byte items. The
 * control word's top two bits are the shift selector and its low bits hold the group count minus
 * one.
 */
#include "genesis/crackers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frame/areas.h"
#include "support/crackers_module.h"
#include "tools/PILMARO/module_file_name.h"

using genesis::frame::CRACKERS_OUTPUT_SIZE;

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pads the front with `at` bytes of 0xEE, so the module starts at `at` and the image ends on its
// last byte. Any read past the module therefore falls outside the input; a 15-byte module gives a
// 0x10F-byte image.
Bytes image_with(const Bytes& bytes, std::size_t at = 0x100) {
  Bytes image(at + bytes.size(), 0xEE);
  std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<long>(at));
  return image;
}

// Positions and results are 32-bit signed, so image lengths are compared in the same type.
std::int32_t length_of(const Bytes& image) { return static_cast<std::int32_t>(image.size()); }

struct Decoded {
  CrackersResult result;
  Bytes output;
};

// The output keeps only the first decoded_length bytes of the shared area, so bytes left there by
// an earlier, longer decode never leak into a later comparison.
Decoded decode(std::span<const std::uint8_t> image, std::int32_t position = 0x100) {
  // Static so the multi-megabyte area is allocated once and reused by every call in every test.
  static std::vector<std::uint8_t> area(CRACKERS_OUTPUT_SIZE);
  Decoded d;
  d.result = decode_crackers(image, position, area);
  d.output.assign(area.begin(), area.begin() + d.result.decoded_length);
  return d;
}

TEST(CrackersDecoder, WorkedExample) {
  // Load location 0x0020, two zero bytes, control 0 (shift selector 0, one group), flag 0x20, then
  // the items 'A', 'B', 0x1F, 1..5. Only bit 5 of the flag is set, matching the third item, which
  // is the reference: flag bits run from the top bit down, and a set bit marks a reference. With
  // selector 0, 0x1F splits into 1 (distance 2) and 0xF (length 17).
  const Bytes module = {0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x20, 0x41,
                        0x42, 0x1F, 0x01, 0x02, 0x03, 0x04, 0x05};
  EXPECT_EQ(CrackersModuleBuilder(0x20, 0)
                .literal(0x41)
                .literal(0x42)
                .reference(2, 17)
                .literal(1)
                .literal(2)
                .literal(3)
                .literal(4)
                .literal(5)
                .bytes(),
            module);
  const Decoded d = decode(image_with(module));
  ASSERT_EQ(d.result.status, Status::finished);
  Bytes expected = {0x41, 0x42};
  // A 17-byte copy from 2 back overlaps its own output, so it repeats "AB" starting with 'A': 2 +
  // 17 + 5 = 24 bytes in all.
  for (int i = 0; i < 17; ++i) expected.push_back(i % 2 == 0 ? 0x41 : 0x42);
  expected.insert(expected.end(), {1, 2, 3, 4, 5});
  EXPECT_EQ(d.output, expected);
  EXPECT_EQ(d.result.load_location, 0x20);
  EXPECT_EQ(d.result.start_position, 0x100);
  // 6 header bytes + 1 flag byte + 8 items = 15 bytes.
  EXPECT_EQ(d.result.end_position, 0x100 + 15);
}

TEST(CrackersDecoder, ReferencesReachingBeforeTheOutputFail) {
  // A first reference: reported one past it, p + 8.
  Decoded d = decode(image_with(CrackersModuleBuilder(0, 0).reference(1, 2).bytes()));
  EXPECT_EQ(d.result.status, Status::invalid_reference);
  EXPECT_EQ(d.result.error_position, 0x108);
  // A distance equal to the output position copies from index 0; one more fails.
  d = decode(image_with(
      CrackersModuleBuilder(0, 0).literal('a').literal('b').literal('c').reference(3, 3).bytes()));
  ASSERT_EQ(d.result.status, Status::finished);
  EXPECT_EQ(std::string(d.output.begin(), d.output.begin() + 6), "abcabc");
  d = decode(image_with(
      CrackersModuleBuilder(0, 0).literal('a').literal('b').literal('c').reference(4, 3).bytes()));
  EXPECT_EQ(d.result.status, Status::invalid_reference);
  // Six header bytes and the flag byte put the fourth item's byte at 0x10A; the error is reported
  // one past it.
  EXPECT_EQ(d.result.error_position, 0x100 + 6 + 1 + 4);
}

TEST(CrackersDecoder, ShiftSelectorThreeSplitsAtBitOne) {
  // control 0xC000: s = 1. 0x00 is 2 bytes from 1 back; 0xFF asks for 3 bytes from 128 back.
  Bytes module = CrackersModuleBuilder(0, 3).literal('x').raw_reference(0x00).bytes();
  // Selector 3 sits in the top two bits and one group gives zero in the low bits: 0xC000.
  EXPECT_EQ(module[4], 0xC0);
  EXPECT_EQ(module[5], 0x00);
  Decoded d = decode(image_with(module));
  ASSERT_EQ(d.result.status, Status::finished);
  EXPECT_EQ(std::string(d.output.begin(), d.output.begin() + 3), "xxx");
  // One literal, a two-byte copy, and one byte for each of the six items left in the group.
  EXPECT_EQ(d.result.decoded_length, 1 + 2 + 6);

  CrackersModuleBuilder far(0, 3);
  for (int i = 0; i < 127; ++i) far.literal(static_cast<std::uint8_t>(i));
  // After 127 literals the output position is 127, so a distance of 128 would copy from index -1.
  d = decode(image_with(far.raw_reference(0xFF).bytes()));
  EXPECT_EQ(d.result.status, Status::invalid_reference);
  CrackersModuleBuilder reach(0, 3);
  for (int i = 0; i < 128; ++i) reach.literal(static_cast<std::uint8_t>(i));
  d = decode(image_with(reach.raw_reference(0xFF).bytes()));
  ASSERT_EQ(d.result.status, Status::finished);
  // With 128 literals the distance of 128 reaches index 0 and copies the three bytes 0, 1, 2.
  EXPECT_EQ(d.output[128], 0);
  EXPECT_EQ(d.output[130], 2);
}

TEST(CrackersDecoder, ModuleLengthFollowsFromItsControlWord) {
  // control 0: one flag byte, eight items; control 1: two, sixteen items, 24 bytes.
  Bytes one = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8};
  Decoded d = decode(image_with(one));
  EXPECT_EQ(d.result.decoded_length, 8);
  EXPECT_EQ(d.result.end_position, 0x100 + 15);
  Bytes two = {0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 1,  2,  3,  4,  5,
               6,    7,    8,    0x01, 9,    10,   11,   12, 13, 14, 15, 0x10};
  d = decode(image_with(two));
  ASSERT_EQ(d.result.status, Status::finished);
  // 6 header bytes plus 9 bytes (a flag and eight items) for each of the two groups.
  EXPECT_EQ(d.result.end_position, 0x100 + 24);
  EXPECT_EQ(d.result.decoded_length, 15 + 2);  // 0x10: 2 bytes from 2 back
}

TEST(CrackersDecoder, LargestModule) {
  // control 0x3FFF, k = 0: a literal, then 131,071 references of length 17.
  CrackersModuleBuilder largest(0xFFFF, 0);
  largest.literal(0x5A);
  for (int i = 1; i < 8 * 16384; ++i) largest.reference(1, 17);
  const Bytes module = largest.bytes();
  // A control word of 0x3FFF means 16384 groups of nine bytes each after the 6-byte header.
  ASSERT_EQ(module.size(), 6u + 9 * 16384);
  const Decoded d = decode(image_with(module));
  ASSERT_EQ(d.result.status, Status::finished);
  // 1 + 131071 × 17 = 2228208, which is also the largest output one module can produce.
  EXPECT_EQ(d.result.decoded_length, 2228208);
  EXPECT_TRUE(
      std::all_of(d.output.begin(), d.output.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

TEST(CrackersDecoder, ModulesAndArchiveHeadersOutsideTheImageFail) {
  const Bytes module = CrackersModuleBuilder(0x20, 0).literal(1).literal(2).reference(1, 5).bytes();
  // Every prefix shorter than the module runs out of input. The reported position is the first
  // byte past the image, 0x100 + cut.
  for (std::size_t cut = 0; cut < module.size(); ++cut) {
    const Bytes image = image_with(Bytes(module.begin(), module.begin() + static_cast<long>(cut)));
    const Decoded d = decode(image);
    EXPECT_EQ(d.result.status, Status::outside_input) << cut;
    EXPECT_EQ(d.result.error_position, 0x100 + static_cast<std::int32_t>(cut)) << cut;
  }
  const Bytes image = image_with(module);
  // Start positions before, at and far past the image end are reported as they stand.
  for (std::int32_t position : {-1, length_of(image), 0x7FFFFFFF}) {
    EXPECT_EQ(decode(image, position).result.status, Status::outside_input);
    EXPECT_EQ(decode(image, position).result.error_position, position);
  }
  // The count is two bytes, so a single byte left before the end is not enough; the missing second
  // byte is reported.
  EXPECT_FALSE(read_module_count(image, length_of(image) - 1).inside);
  EXPECT_EQ(read_module_count(image, length_of(image) - 1).outside_position, length_of(image));
  const CrackersArchiveHeader many = read_module_count(image_with({0xFF, 0xFF}), 0x100);
  // The stored count is one less than the number of modules: 0xFFFF gives 65536 and 0x0000 gives
  // 1. Modules start right after the two bytes.
  EXPECT_EQ(many.module_count, 65536);
  EXPECT_EQ(many.first_module, 0x102);
  EXPECT_EQ(read_module_count(image_with({0x00, 0x00}), 0x100).module_count, 1);
}

TEST(CrackersDecoder, RefusesAnOutputAreaSmallerThanTheModuleCouldNeed) {
  const Bytes image = image_with(CrackersModuleBuilder(0, 0).literal(1).bytes());
  // One group needs room for a one-byte first item plus 17 bytes for each of the other seven. One
  // byte short is refused, even though this module's own output is far smaller.
  std::vector<std::uint8_t> area(1 + 17 * 7 - 1);
  EXPECT_EQ(decode_crackers(image, 0x100, area).status, Status::output_full);
  area.resize(1 + 17 * 7);
  EXPECT_EQ(decode_crackers(image, 0x100, area).status, Status::finished);
}

TEST(ModuleFileName, CutsAndDigits) {
  struct Case {
    std::string outfile;
    std::uint16_t load_location;
    bool single;
    std::string name;
  };
  const std::string long_name(70, 'n');
  // The name is the text up to the first '.', cut to at most 64 characters, then " - 0x" and four
  // uppercase hex digits, then at most four characters from where the cut was. With a single
  // module the outfile is kept as it is, cut to 64 characters.
  const Case cases[] = {
      {"art.bin", 0x1A40, false, "art - 0x1A40.bin"},
      {"tiles", 0x1A40, false, "tiles - 0x1A40"},
      {"art.tiles", 0x1A40, false, "art - 0x1A40.til"},
      {"a.b", 0x1A40, false, "a - 0x1A40.b"},
      {"art.bin", 0x0020, false, "art - 0x0020.bin"},
      {"art.old.bin", 0xFFFF, false, "art - 0xFFFF.old"},
      {"out.d/art.bin", 0x0001, false, "out - 0x0001.d/a"},  // the first '.' is in the folder
      {long_name, 0x1234, false, std::string(64, 'n') + " - 0x1234nnnn"},
      {long_name + ".bin", 0x1234, false, std::string(64, 'n') + " - 0x1234nnnn"},
      {std::string(64, 'n') + ".bin", 0x1234, false, std::string(64, 'n') + " - 0x1234.bin"},
      {"art.bin", 0x1A40, true, "art.bin"},
      {long_name, 0x1A40, true, std::string(64, 'n')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(module_file_name(c.outfile, c.load_location, c.single), c.name) << c.outfile;
  }
}

}  // namespace
