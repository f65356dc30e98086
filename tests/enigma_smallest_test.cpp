#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "frame/areas.h"
#include "genesis/enigma.h"
#include "support/enigma_stream.h"

using genesis::frame::ENIGMA_OUTPUT_SIZE;

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::uint16_t>;

struct Sizes {
  std::size_t greedy;
  std::size_t smallest;
};

// Encodes both ways, checks that the search's stream gives the words back and is no larger.
Sizes encode_both(const Bytes& data, const std::string& what) {
  Bytes greedy;
  Bytes smallest;
  EXPECT_EQ(encode_enigma_greedy(data, greedy), EncodeStatus::finished);
  EXPECT_EQ(encode_enigma(data, smallest), EncodeStatus::finished);
  Bytes area(ENIGMA_OUTPUT_SIZE);
  const EnigmaResult result = decode_enigma(smallest, 0, area);
  EXPECT_EQ(result.status, Status::finished) << what;
  EXPECT_EQ(result.decoded_length, static_cast<std::int32_t>(data.size())) << what;
  EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin())) << what;
  EXPECT_LE(smallest.size(), greedy.size()) << what;
  return {greedy.size(), smallest.size()};
}

Words plane_map(std::size_t words, unsigned seed) {
  std::mt19937 random(seed);
  Words map(words);
  std::uint16_t next_tile = 0x40;
  for (std::size_t i = 0; i < words; ++i) {
    const unsigned kind = static_cast<unsigned>(random() % 10);
    map[i] = kind < 4   ? 0x0000       // sky
             : kind < 6 ? next_tile++  // a new tile
             : kind < 8
                 ? static_cast<std::uint16_t>(0x2000 | (0x40 + random() % 64))  // a tile again
                 : static_cast<std::uint16_t>(0x8000 | (random() % 0x700));     // in front
  }
  return map;
}

TEST(EnigmaSmallest, EveryStreamComesBackAndIsNeverLarger) {
  std::mt19937 random(18);
  std::vector<std::pair<std::string, Words>> cases = {
      {"no words", {}}, {"one word", {0x1234}}, {"a run", Words(100, 7)}};
  for (unsigned seed = 0; seed < 20; ++seed)
    cases.push_back({"plane map " + std::to_string(seed), plane_map(300 + seed * 50, seed)});
  Words noise(2000);
  for (std::uint16_t& w : noise) w = static_cast<std::uint16_t>(random());
  cases.push_back({"noise", noise});
  Words wrapping = {0xFFFE, 0xFFFF, 0x0000, 0x0001, 0x7FFF, 0x8000, 0x8001, 0x0001, 0x0000, 0xFFFF};
  cases.push_back({"runs across the wrap and the sign", wrapping});
  std::size_t greedy = 0;
  std::size_t smallest = 0;
  for (const auto& [name, words] : cases) {
    const Sizes sizes = encode_both(bytes_of(words), name);
    greedy += sizes.greedy;
    smallest += sizes.smallest;
  }
  EXPECT_LT(smallest, greedy);  // the search gains on plane maps
  Bytes out = {0xAB};
  EXPECT_EQ(encode_enigma(Bytes{1, 2, 3}, out), EncodeStatus::input_not_whole);
  EXPECT_EQ(out, Bytes{0xAB});
}

// Cases the greedy rules miss: a word with a flag bit no other word has, made by a copy so that
// the bit costs no inline value anything; runs that wrap modulo 0x10000.
TEST(EnigmaSmallest, FindsWhatTheGreedyRulesMiss) {
  Words words;
  for (int i = 0; i < 200; ++i) words.push_back(static_cast<std::uint16_t>((i * 37) % 0x500));
  words.insert(words.begin() + 100, 0x8123);  // the one word with bit 15
  const Sizes sizes = encode_both(bytes_of(words), "a lone flag");
  EXPECT_LT(sizes.smallest + 20, sizes.greedy);

  // 0x7FF8 to 0x8007: one ascending run for the decoder, which adds modulo 0x10000, but two for the
  // greedy rules, which compare as signed numbers.
  Words wrap;
  for (int round = 0; round < 30; ++round) {
    for (int k = 0; k < 16; ++k) wrap.push_back(static_cast<std::uint16_t>(0x7FF8 + k));
    wrap.push_back(0x0001);
  }
  const Sizes wrapped = encode_both(bytes_of(wrap), "ascending across the wrap");
  EXPECT_LT(wrapped.smallest, wrapped.greedy);
}

}  // namespace
