#include <gtest/gtest.h>
#include <sys/mman.h>

#include <random>
#include <string>
#include <vector>

#include "frame/areas.h"
#include "genesis/kozinski.h"
#include "support/kozinski_reference.h"

using genesis::frame::KOZINSKI_OUTPUT_SIZE;

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes encode(const Bytes& data) {
  Bytes stream;
  EXPECT_EQ(encode_kozinski(data, stream), EncodeStatus::finished);
  return stream;
}

// Decodes `stream` at the start of its own image and checks that it gives `data` back and ends at
// its last byte.
void expect_round_trip(const Bytes& data, const Bytes& stream, const std::string& what) {
  Bytes area(KOZINSKI_OUTPUT_SIZE);
  const KozinskiResult result = decode_kozinski(stream, 0, area);
  ASSERT_EQ(result.status, Status::finished) << what;
  EXPECT_EQ(result.end_position, static_cast<std::int32_t>(stream.size())) << what;
  ASSERT_EQ(result.decoded_length, static_cast<std::int32_t>(data.size())) << what;
  EXPECT_TRUE(std::equal(data.begin(), data.end(), area.begin())) << what;
}

Bytes random_bytes(std::mt19937& random, std::size_t n, unsigned alphabet) {
  Bytes bytes(n);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random() % alphabet);
  return bytes;
}

// Every input of up to 12 bytes over two letters, and of up to 8 over three: the encoder's stream
// is exactly as long as the least the format allows, found by trying every packet at every
// position (and, up to 7 bytes, by trying every sequence of packets).
TEST(KozinskiEncoder, NoStreamIsShorterForAnySmallInput) {
  for (const auto& [alphabet, longest] : {std::pair{2u, 12u}, std::pair{3u, 8u}}) {
    for (unsigned n = 0; n <= longest; ++n) {
      std::size_t count = 1;
      for (unsigned k = 0; k < n; ++k) count *= alphabet;
      for (std::size_t index = 0; index < count; ++index) {
        Bytes data(n);
        for (std::size_t k = 0, rest = index; k < n; ++k, rest /= alphabet) {
          data[k] = static_cast<std::uint8_t>('a' + rest % alphabet);
        }
        const Bytes stream = encode(data);
        const std::string what(data.begin(), data.end());
        ASSERT_EQ(stream.size(), kozinski_least_size(data)) << what;
        if (n <= 7) {
          ASSERT_EQ(stream.size(), kozinski_least_size_by_enumeration(data)) << what;
        }
        expect_round_trip(data, stream, what);
      }
    }
  }
}

// Longer random inputs over small alphabets, and ones with long runs, against the plain search.
TEST(KozinskiEncoder, NoStreamIsShorterForLongerInputs) {
  std::mt19937 random(2026);
  for (int round = 0; round < 60; ++round) {
    Bytes data = random_bytes(random, 20 + random() % 400, static_cast<unsigned>(2 + round % 5));
    if (round % 3 == 0) {
      // A run long enough for copies with a count byte, and a repeat of the start.
      const std::uint8_t first = data[0];
      data.insert(data.begin() + static_cast<long>(data.size() / 2), 40 + random() % 300, first);
      const Bytes start(data.begin(), data.begin() + static_cast<long>(data.size() / 3));
      data.insert(data.end(), start.begin(), start.end());
    }
    const Bytes stream = encode(data);
    ASSERT_EQ(stream.size(), kozinski_least_size(data)) << "round " << round;
    expect_round_trip(data, stream, "round " + std::to_string(round));
  }
}

// Copies at the edges of both windows (a repeat 255 to 257 back, where short copies end, and 8191
// to 8193 back, where long copies end), runs longer than the longest copy, noise and art.
TEST(KozinskiEncoder, WindowEdgesAndLongRunsComeBack) {
  std::mt19937 random(7);
  struct Case {
    std::string name;
    Bytes data;
  };
  std::vector<Case> cases;
  for (const std::size_t distance : {255u, 256u, 257u, 8191u, 8192u, 8193u}) {
    Bytes data = random_bytes(random, distance, 256);
    // The first 300 bytes again (a copy first: a shorter distance runs into the repeat itself).
    Bytes again(data.begin(),
                data.begin() + static_cast<long>(std::min<std::size_t>(300, data.size())));
    while (again.size() < 300) again.push_back(again[again.size() - distance]);
    data.insert(data.end(), again.begin(), again.end());
    cases.push_back({"repeat from " + std::to_string(distance) + " back", data});
  }
  cases.push_back({"empty", {}});
  cases.push_back({"one byte", {0x42}});
  cases.push_back({"run of 100000 zeros", Bytes(100000, 0)});
  cases.push_back({"noise", random_bytes(random, 70000, 256)});
  Bytes pattern;
  for (int i = 0; i < 50000; ++i) pattern.push_back(static_cast<std::uint8_t>((i / 3) % 7 * 0x11));
  cases.push_back({"art-like pattern", pattern});
  for (const Case& c : cases) {
    const Bytes stream = encode(c.data);
    expect_round_trip(c.data, stream, c.name);
    if (c.data.size() <= 9000) {
      EXPECT_EQ(stream.size(), kozinski_least_size(c.data)) << c.name;
    }
  }
}

// The library knows no output area: more than TAMBRIX's 1 MiB comes back too. Only more than the
// encoder's positions hold is refused (an input that is never read: address space, no memory).
TEST(KozinskiEncoder, InputsPastTheProgramsAreaComeBackAndOnlyTheEncodersLimitIsRefused) {
  Bytes data(KOZINSKI_OUTPUT_SIZE + 1);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * i >> 9);
  const Bytes stream = encode(data);
  Bytes output(data.size());
  const KozinskiResult r = decode_kozinski(stream, 0, output);
  ASSERT_EQ(r.status, Status::finished);
  EXPECT_EQ(output, data);

  const std::size_t too_long = KOZINSKI_ENCODE_MOST + 1;
  void* reserved =
      mmap(nullptr, too_long, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(reserved, MAP_FAILED);
  Bytes out = {0xAB};
  EXPECT_EQ(encode_kozinski(std::span(static_cast<const std::uint8_t*>(reserved), too_long), out),
            EncodeStatus::input_too_long);
  EXPECT_EQ(out, Bytes{0xAB});
  munmap(reserved, too_long);
}

// The stream is appended after what the vector holds.
TEST(KozinskiEncoder, AppendsToTheVector) {
  Bytes out = {0x01, 0x02};
  ASSERT_EQ(encode_kozinski(Bytes{}, out), EncodeStatus::finished);
  EXPECT_EQ(out, (Bytes{0x01, 0x02, 0x02, 0x00, 0xFF, 0xF8, 0x00}));  // the end packet alone
}

}  // namespace
