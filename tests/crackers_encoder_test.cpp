#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "frame/areas.h"
#include "genesis/crackers.h"
#include "support/crackers_module.h"

using genesis::frame::CRACKERS_OUTPUT_SIZE;

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Encoded {
  EncodeStatus status = EncodeStatus::finished;
  CrackersModuleInfo result;
  Bytes module;
};

Encoded encode(const Bytes& data, std::uint16_t load_location = 0x0400) {
  Encoded e;
  e.status = encode_crackers(data, e.module, load_location, &e.result);
  return e;
}

// Decodes the module and checks that it gives the data back, then the zeros the encoder names.
void expect_round_trip(const Bytes& data, const Encoded& e, const std::string& what) {
  ASSERT_EQ(e.status, EncodeStatus::finished) << what;
  Bytes area(CRACKERS_OUTPUT_SIZE);
  const CrackersResult decoded = decode_crackers(e.module, 0, area);
  ASSERT_EQ(decoded.status, Status::finished) << what;
  EXPECT_EQ(decoded.end_position, static_cast<std::int32_t>(e.module.size())) << what;
  EXPECT_EQ(e.module.size(), 6 + 9 * e.result.items / 8) << what;
  Bytes expected = data;
  expected.resize(data.size() + e.result.zeros_appended, 0);
  ASSERT_EQ(decoded.decoded_length, static_cast<std::int32_t>(expected.size())) << what;
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), area.begin())) << what;
  EXPECT_EQ(e.module[4] >> 6, e.result.shift_selector) << what;
}

// Every item count that some parse of `data` reaches, for shift selector k: a search over every
// literal and every reference of every length and distance.
std::set<std::size_t> item_counts(const Bytes& data, unsigned k) {
  const std::size_t s = 4 - k;
  const std::size_t window = std::size_t{1} << (8 - s);
  const std::size_t longest = (std::size_t{1} << s) + 1;
  std::vector<std::set<std::size_t>> reached(data.size() + 1);
  reached[0].insert(0);
  for (std::size_t i = 0; i < data.size(); ++i) {
    for (const std::size_t count : reached[i]) {
      reached[i + 1].insert(count + 1);
      for (std::size_t length = 2; length <= longest && i + length <= data.size(); ++length) {
        for (std::size_t distance = 1; distance <= std::min(window, i); ++distance) {
          std::size_t agree = 0;
          while (agree < length && data[i + agree] == data[i + agree - distance]) ++agree;
          if (agree == length) {
            reached[i + length].insert(count + 1);
            break;
          }
        }
      }
    }
  }
  return reached[data.size()];
}

// The fewest zeros and then the fewest items (a multiple of 8, at least 8) over every k.
std::pair<std::size_t, std::size_t> least_module(const Bytes& data) {
  for (std::size_t zeros = 0;; ++zeros) {
    Bytes padded = data;
    padded.resize(data.size() + zeros, 0);
    std::size_t least = 0;
    for (unsigned k = 0; k < 4; ++k) {
      for (const std::size_t count : item_counts(padded, k)) {
        if (count >= 8 && count % 8 == 0 && (least == 0 || count < least)) least = count;
      }
    }
    if (least != 0) return {zeros, least};
  }
}

// Every input of up to 9 bytes over two letters, and of up to 6 over three: no parse, with any k
// and any number of zeros, makes a module with fewer items or needs fewer zeros.
TEST(CrackersEncoder, NoModuleHasFewerItemsForAnySmallInput) {
  for (const auto& [alphabet, longest] : {std::pair{2u, 9u}, std::pair{3u, 6u}}) {
    for (unsigned n = 0; n <= longest; ++n) {
      std::size_t count = 1;
      for (unsigned k = 0; k < n; ++k) count *= alphabet;
      for (std::size_t index = 0; index < count; ++index) {
        Bytes data(n);
        for (std::size_t k = 0, rest = index; k < n; ++k, rest /= alphabet)
          data[k] = static_cast<std::uint8_t>(rest % alphabet);
        const std::string what =
            "input " + std::to_string(index) + " of " + std::to_string(n) + " bytes";
        const Encoded e = encode(data);
        const auto [zeros, items] = least_module(data);
        ASSERT_EQ(e.result.zeros_appended, zeros) << what;
        ASSERT_EQ(e.result.items, items) << what;
        expect_round_trip(data, e, what);
      }
    }
  }
}

// Longer inputs: against the search for the one k the encoder chose, and round trips.
TEST(CrackersEncoder, LongerInputsComeBackWithTheFewestItems) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    Bytes data(30 + random() % 200);
    const auto alphabet = static_cast<unsigned>(2 + round % 6);
    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random() % alphabet);
    if (round % 4 == 0) data.insert(data.begin() + 10, 40, 0x33);
    const Encoded e = encode(data);
    expect_round_trip(data, e, "round " + std::to_string(round));
    Bytes padded = data;
    padded.resize(data.size() + e.result.zeros_appended, 0);
    std::size_t least = 0;
    for (unsigned k = 0; k < 4; ++k) {
      for (const std::size_t count : item_counts(padded, k)) {
        if (count >= 8 && count % 8 == 0 && (least == 0 || count < least)) least = count;
      }
    }
    EXPECT_EQ(e.result.items, least) << "round " << round;
  }
}

TEST(CrackersEncoder, ZerosOnlyWhereNoParseFitsAndTheLargestModule) {
  // Three bytes need five zeros: eight literals. Sixteen different bytes need none.
  EXPECT_EQ(encode({'a', 'b', 'c'}).result.zeros_appended, 5u);
  Bytes sixteen(16);
  for (std::size_t i = 0; i < 16; ++i) sixteen[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(encode(sixteen).result.zeros_appended, 0u);
  // No data at all: a module of eight zero literals.
  const Encoded empty = encode({});
  expect_round_trip({}, empty, "no data");
  EXPECT_EQ(empty.result.zeros_appended, 8u);

  // 131072 bytes counting up (no two of them repeat within 128 bytes) fill the largest module with
  // literals; one more byte is refused.
  Bytes noise(131072);
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>(i);
  const Encoded largest = encode(noise, 0xFFE0);
  expect_round_trip(noise, largest, "the largest module");
  EXPECT_EQ(largest.result.items, 131072u);
  EXPECT_EQ(largest.module[0], 0xFF);
  EXPECT_EQ(largest.module[1], 0xE0);
  noise.push_back(0x42);
  Bytes out = {0xAB};
  EXPECT_EQ(encode_crackers(noise, out), EncodeStatus::input_too_long);
  EXPECT_EQ(out, Bytes{0xAB});
  // Runs fit many more bytes into one module: 2 MiB of one byte are a literal and references of 17.
  const Encoded runs = encode(Bytes(2 << 20, 0x11));
  expect_round_trip(Bytes(2 << 20, 0x11), runs, "2 MiB of one byte");
}

TEST(CrackersEncoder, ModulesJoinIntoAnArchiveThatDecodesModuleByModule) {
  const std::vector<Bytes> datas = {
      Bytes(100, 1), {'x', 'y', 'z', 'x', 'y', 'z', 'x', 'y'}, Bytes(64, 0)};
  std::vector<Bytes> modules;
  for (std::size_t m = 0; m < datas.size(); ++m) {
    modules.push_back(encode(datas[m], static_cast<std::uint16_t>(0x100 * m)).module);
  }
  Bytes archive;
  ASSERT_EQ(join_crackers_archive(modules, archive), EncodeStatus::finished);
  const CrackersArchiveHeader header = read_module_count(archive, 0);
  ASSERT_EQ(header.module_count, 3);
  std::int32_t position = header.first_module;
  Bytes area(CRACKERS_OUTPUT_SIZE);
  for (std::size_t m = 0; m < datas.size(); ++m) {
    const CrackersResult result = decode_crackers(archive, position, area);
    ASSERT_EQ(result.status, Status::finished);
    EXPECT_EQ(result.load_location, 0x100 * m);
    EXPECT_TRUE(std::equal(datas[m].begin(), datas[m].end(), area.begin()));
    position = result.end_position;
  }
  EXPECT_EQ(position, static_cast<std::int32_t>(archive.size()));

  Bytes out;
  EXPECT_EQ(join_crackers_archive({}, out), EncodeStatus::input_too_long);
  EXPECT_EQ(join_crackers_archive(std::vector<Bytes>(65537, modules[0]), out),
            EncodeStatus::input_too_long);
  EXPECT_TRUE(out.empty());
}

}  // namespace
