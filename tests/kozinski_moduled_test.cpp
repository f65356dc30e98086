#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "genesis/kozinski.h"
#include "support/kozinski_stream.h"

namespace {

using namespace genesis;
using Bytes = std::vector<std::uint8_t>;

Bytes level(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : (i / 3) % 7);
  return bytes;
}

KozinskiModuledResult decode(const Bytes& image, Bytes& output, std::int32_t start = 0) {
  output.assign(KOZINSKI_MODULED_MOST, 0xA5);
  return decode_kozinski_moduled(image, start, output);
}

// Round trips at the sizes where modules begin and end: the archive is the header and each
// module's smallest stream padded to 16, and it decodes back whole.
TEST(KozinskiModuled, RoundTripsAtTheModuleBoundaries) {
  for (const std::size_t size : {1u, 4095u, 4096u, 4097u, 8192u, 65535u}) {
    const Bytes data = level(size, static_cast<unsigned>(size));
    Bytes archive;
    ASSERT_EQ(encode_kozinski_moduled(data, archive), EncodeStatus::finished);
    std::size_t expected = 2;
    for (std::size_t at = 0; at < size; at += 4096) {
      Bytes module;
      ASSERT_EQ(encode_kozinski(std::span(data).subspan(at, std::min<std::size_t>(4096, size - at)),
                                module),
                EncodeStatus::finished);
      expected += (module.size() + 15) / 16 * 16;
    }
    EXPECT_EQ(archive.size(), expected) << size;
    EXPECT_EQ(archive[0] << 8 | archive[1], static_cast<int>(size));
    Bytes output;
    const KozinskiModuledResult r = decode(archive, output);
    ASSERT_EQ(r.status, Status::finished) << size;
    EXPECT_EQ(r.modules, static_cast<std::int32_t>((size + 4095) / 4096));
    EXPECT_EQ(r.end_position, static_cast<std::int32_t>(archive.size()));
    ASSERT_EQ(r.decoded_length, static_cast<std::int32_t>(size));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), output.begin())) << size;
  }
  Bytes out;
  EXPECT_EQ(encode_kozinski_moduled({}, out), EncodeStatus::input_too_long);
  EXPECT_EQ(encode_kozinski_moduled(Bytes(65536, 1), out), EncodeStatus::input_too_long);
  EXPECT_TRUE(out.empty());
}

// An archive built from the description (greedy streams, not the encoder's), inside an image.
TEST(KozinskiModuled, AHandBuiltArchiveDecodes) {
  const Bytes data = level(9000, 4);
  Bytes image(0x30, 0xEE);
  const Bytes archive = compress_kozinski_moduled(data);
  image.insert(image.end(), archive.begin(), archive.end());
  image.resize(image.size() + 7, 0xEE);
  Bytes output;
  const KozinskiModuledResult r = decode(image, output, 0x30);
  ASSERT_EQ(r.status, Status::finished);
  EXPECT_EQ(r.modules, 3);
  EXPECT_EQ(r.end_position, static_cast<std::int32_t>(0x30 + archive.size()));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), output.begin()));
}

// What fails, and how it says so.
TEST(KozinskiModuled, DamagedArchivesFailCleanly) {
  const Bytes data = level(9000, 5);
  const Bytes archive = compress_kozinski_moduled(data);
  // Where module 2 starts: past module 1's padded stream.
  Bytes first_module;
  first_module = compress_kozinski(std::span(data).first(4096));
  const auto second_start = static_cast<std::int32_t>(2 + (first_module.size() + 15) / 16 * 16);
  struct Case {
    const char* what;
    Bytes image;
    Status status;
    std::int32_t failed_module;
  };
  Bytes cut = archive;
  cut.resize(static_cast<std::size_t>(second_start) + 10);
  Bytes missing = archive;
  missing.resize(static_cast<std::size_t>(second_start));
  Bytes shifted = archive;  // module 2 one byte late: the padded position holds a zero byte
  shifted.insert(shifted.begin() + second_start, 0x00);
  Bytes oversized = archive;  // the header says 4096 more than the modules hold
  oversized[0] = static_cast<std::uint8_t>(oversized[0] + 0x10);
  Bytes undersized = archive;  // the header says 4096 less: module 2 is too long for the last
  undersized[0] = static_cast<std::uint8_t>(undersized[0] - 0x10);
  // A module whose first packet copies from before its own start.
  Bytes reaching = {0x00, 0x08};
  const Bytes copy = KozinskiStreamBuilder().literal(1).short_copy(2, 5).end().bytes();
  reaching.insert(reaching.end(), copy.begin(), copy.end());
  const Case cases[] = {
      {"header 0", {0x00, 0x00, 0xFF}, Status::empty_header, 0},
      {"header cut", {0x12}, Status::outside_input, 0},
      {"cut", cut, Status::outside_input, 1},
      {"next module missing", missing, Status::outside_input, 1},
      // Whatever the bytes there make of it, it fails (here a copy before its start).
      {"module not at the padded position", shifted, Status::invalid_short_copy_offset, 1},
      // The third module is now one of 4096 bytes, but holds fewer.
      {"more modules than there are", oversized, Status::wrong_module_length, 2},
      {"a module longer than its share", undersized, Status::wrong_module_length, 1},
      {"copy before the module", reaching, Status::invalid_short_copy_offset, 0},
  };
  for (const Case& c : cases) {
    Bytes output;
    const KozinskiModuledResult r = decode(c.image, output);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.failed_module, c.failed_module) << c.what;
    EXPECT_LE(r.decoded_length, c.failed_module * 4096) << c.what;
  }
  // Fewer than T bytes of output.
  Bytes small(100);
  EXPECT_EQ(decode_kozinski_moduled(archive, 0, small).status, Status::output_full);
}

}  // namespace
