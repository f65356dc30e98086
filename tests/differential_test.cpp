// Every decoder against the plain reference it replaced, on thousands of streams: valid ones made
// by the builders and the encoders, the same cut short or with bytes changed, and garbage; from
// offsets inside, before and past the image; into output areas of every size around what the
// stream needs. Status, every position and every byte produced must be the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "bench/images.h"
#include "frame/areas.h"
#include "genesis/crackers.h"
#include "genesis/enigma.h"
#include "genesis/kozinski.h"
#include "genesis/nemesis.h"
#include "reference/reference.h"
#include "support/crackers_module.h"
#include "support/enigma_stream.h"
#include "support/kozinski_stream.h"
#include "support/nemesis_archive.h"

using genesis::frame::CRACKERS_OUTPUT_SIZE;
using genesis::frame::ENIGMA_OUTPUT_SIZE;
using genesis::frame::KOZINSKI_OUTPUT_SIZE;

using namespace genesis;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int CASES = 3000;

// Data of the kinds the formats carry: runs of a few values, noise, a short repeated pattern.
Bytes random_data(std::mt19937& random, std::size_t size) {
  Bytes data(size);
  const unsigned kind = static_cast<unsigned>(random() % 3);
  std::uint8_t value = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (kind == 0) {
      if (random() % 5 == 0) value = static_cast<std::uint8_t>((random() % 4) * 0x11);
      data[i] = value;
    } else if (kind == 1) {
      data[i] = static_cast<std::uint8_t>(random());
    } else {
      data[i] = static_cast<std::uint8_t>(i % (1 + size % 7) == 0 ? random() % 3 : i % 5);
    }
  }
  return data;
}

// A stream damaged one of the ways a real image damages it: cut short, bytes changed, or replaced
// by garbage altogether. Case numbers below 4 of 8 leave the stream whole.
Bytes damaged(std::mt19937& random, Bytes stream) {
  switch (random() % 8) {
    case 4:
      stream.resize(random() % (stream.size() + 1));
      break;
    case 5:
    case 6:
      for (unsigned n = 1 + random() % 4; n > 0 && !stream.empty(); --n)
        stream[random() % stream.size()] ^= static_cast<std::uint8_t>(1 + random() % 255);
      break;
    case 7:
      for (std::uint8_t& byte : stream) byte = static_cast<std::uint8_t>(random());
      break;
    default:
      break;
  }
  return stream;
}

// A start position: mostly the stream's first byte, sometimes anywhere near the image.
std::int32_t random_start(std::mt19937& random, const Bytes& image) {
  if (random() % 8 != 0) return 0;
  return static_cast<std::int32_t>(random() % (image.size() + 8)) - 4;
}

// An output area: the full size, or one around what a stream needs so that the decoders switch
// from their fast paths to their checked ones near its end.
std::size_t random_area(std::mt19937& random, std::size_t full, std::size_t needed) {
  if (random() % 16 == 0) return full;
  const std::size_t around = needed + 64 - std::min<std::size_t>(needed, random() % 128);
  return std::min(full, random() % 4 == 0 ? static_cast<std::size_t>(random() % 4096) : around);
}

// Runs `decode` twice into areas of the same size and the same prior contents, and compares the
// whole areas: the bytes each says it produced, and every other byte, which the reference leaves
// as it was. Only the `slack` bytes just past the decoded length may differ: the decoder's header
// says it may overwrite those.
template <typename Decode>
auto run_both(std::size_t area_size, std::size_t slack, Decode decode) {
  Bytes ours(area_size, 0xA5), theirs(area_size, 0xA5);
  const auto [mine, reference] = decode(ours, theirs);
  EXPECT_EQ(mine.status, reference.status);
  EXPECT_EQ(mine.end_position, reference.end_position);
  EXPECT_EQ(mine.decoded_length, reference.decoded_length);
  EXPECT_EQ(mine.error_position, reference.error_position);
  const auto length = static_cast<std::size_t>(std::clamp(
      std::max(mine.decoded_length, reference.decoded_length), 0, static_cast<int>(area_size)));
  const auto past = static_cast<long>(std::min(area_size, length + slack));
  EXPECT_TRUE(std::equal(ours.begin(), ours.begin() + static_cast<long>(length), theirs.begin()));
  EXPECT_TRUE(std::equal(ours.begin() + past, ours.end(), theirs.begin() + past))
      << "a byte more than " << slack << " past the decoded length was written";
  return mine;
}

std::string trace(int index, const Bytes& image, std::int32_t start, std::size_t area) {
  return "case " + std::to_string(index) + ": " + std::to_string(image.size()) +
         "-byte image, start " + std::to_string(start) + ", area " + std::to_string(area);
}

Bytes kozinski_mix(std::mt19937& random) {
  KozinskiStreamBuilder stream;
  int produced = 0;
  for (int packets = static_cast<int>(random() % 400); packets > 0; --packets) {
    const unsigned kind = static_cast<unsigned>(random() % 10);
    const int distance = 1 + static_cast<int>(random() % static_cast<unsigned>(produced + 2));
    if (kind < 4) {
      stream.literal(static_cast<std::uint8_t>(random()));
      produced += 1;
    } else if (kind < 6) {
      const int count = 2 + static_cast<int>(random() % 4);
      stream.short_copy(count, std::min(distance, 256));
      produced += count;
    } else if (kind < 8) {
      const int count = 3 + static_cast<int>(random() % 7);
      stream.long_copy(count, std::min(distance, 8192));
      produced += count;
    } else if (kind < 9) {
      const int count = 10 + static_cast<int>(random() % 247);
      stream.long_copy_extended(count, std::min(distance, 8192));
      produced += count;
    } else {
      stream.no_copy(std::min(distance, 8192));
    }
  }
  return stream.end().bytes();
}

TEST(DifferentialTest, KozinskiDecoderMatchesItsReference) {
  std::mt19937 random(19);
  for (int index = 0; index < CASES; ++index) {
    Bytes stream = index % 16 == 1 ? Bytes{} : kozinski_mix(random);
    if (index % 16 == 1) encode_kozinski(random_data(random, random() % 3000), stream);
    const Bytes image = damaged(random, stream);
    const std::int32_t start = random_start(random, image);
    const std::size_t area = random_area(random, KOZINSKI_OUTPUT_SIZE, 4 * image.size());
    SCOPED_TRACE(trace(index, image, start, area));
    run_both(area, KOZINSKI_SLACK_BYTES, [&](Bytes& ours, Bytes& theirs) {
      return std::pair{decode_kozinski(image, start, ours),
                       reference::decode_kozinski(image, start, theirs)};
    });
    if (HasFailure()) return;
  }
}

Bytes crackers_mix(std::mt19937& random) {
  const unsigned k = random() % 4;
  CrackersModuleBuilder module(static_cast<std::uint16_t>(random()), k);
  const unsigned longest = 1u << (4 - k);
  const unsigned farthest = 256u >> (4 - k);
  int produced = 0;
  for (int items = 1 + static_cast<int>(random() % 600); items > 0; --items) {
    if (produced == 0 || random() % 3 == 0) {
      module.literal(static_cast<std::uint8_t>(random()));
      produced += 1;
    } else {
      const unsigned length = static_cast<unsigned>(2 + random() % longest);
      // Now and then a reference to before the first byte, which the decoder refuses.
      const unsigned reach = std::min<unsigned>(farthest, static_cast<unsigned>(produced) + 1);
      module.reference(static_cast<unsigned>(1 + random() % reach), length);
      produced += static_cast<int>(length);
    }
  }
  return module.bytes();
}

TEST(DifferentialTest, CrackersDecoderMatchesItsReference) {
  std::mt19937 random(20);
  for (int index = 0; index < CASES; ++index) {
    Bytes stream = crackers_mix(random);
    if (index % 16 == 1) encode_crackers(random_data(random, random() % 3000), stream);
    const Bytes image = damaged(random, stream);
    const std::int32_t start = random_start(random, image);
    // The decoder wants room for the longest output the module's header allows.
    const std::size_t control =
        image.size() >= 6 ? static_cast<std::size_t>(image[4] << 8 | image[5]) : 0;
    const std::size_t largest =
        1 + ((1u << (4 - (control >> 14))) + 1) * (8 * ((control & 0x3FFF) + 1) - 1);
    const std::size_t area = random_area(
        random, std::min<std::size_t>(CRACKERS_OUTPUT_SIZE, 2 * largest + 4096), largest);
    SCOPED_TRACE(trace(index, image, start, area));
    run_both(area, CRACKERS_SLACK_BYTES, [&](Bytes& ours, Bytes& theirs) {
      const CrackersResult mine = decode_crackers(image, start, ours);
      const CrackersResult reference = reference::decode_crackers(image, start, theirs);
      EXPECT_EQ(mine.load_location, reference.load_location);
      EXPECT_EQ(mine.start_position, reference.start_position);
      return std::pair{mine, reference};
    });
    if (HasFailure()) return;
  }
}

Bytes enigma_mix(std::mt19937& random) {
  std::vector<std::uint16_t> words(random() % 600);
  std::uint16_t tile = static_cast<std::uint16_t>(random());
  for (std::size_t i = 0; i < words.size(); ++i) {
    const unsigned kind = random() % 4;
    words[i] = kind == 0   ? 0
               : kind == 1 ? tile++
               : kind == 2 ? static_cast<std::uint16_t>(random())
                           : static_cast<std::uint16_t>(0xA000 | random() % 64);
  }
  Bytes stream;
  if (random() % 4 == 0) {
    encode_enigma(bytes_of(words), stream);
  } else {
    encode_enigma_greedy(bytes_of(words), stream);
  }
  // Now and then a header of any widths, so that inline values of more than 16 bits are met.
  if (random() % 8 == 0 && stream.size() >= 2) {
    stream[0] = static_cast<std::uint8_t>(random() % 40);
    stream[1] = static_cast<std::uint8_t>(random());
  }
  return stream;
}

TEST(DifferentialTest, EnigmaDecoderMatchesItsReference) {
  std::mt19937 random(21);
  for (int index = 0; index < CASES; ++index) {
    const Bytes image = damaged(random, enigma_mix(random));
    const std::int32_t start = random_start(random, image);
    const std::size_t area = random_area(random, ENIGMA_OUTPUT_SIZE, 2400);
    SCOPED_TRACE(trace(index, image, start, area));
    run_both(area, ENIGMA_SLACK_BYTES, [&](Bytes& ours, Bytes& theirs) {
      return std::pair{decode_enigma(image, start, ours),
                       reference::decode_enigma(image, start, theirs)};
    });
    if (HasFailure()) return;
  }
}

// The Nemesis tile decoder's record is its state: compared after both ran from the same dictionary.
struct NemesisOutcome {
  Status status;
  std::int32_t end_position;    // read_pos
  std::int32_t decoded_length;  // write_pos
  std::int64_t error_position;  // outside_position, where the stream ran outside
  std::int32_t tiles_left;
};

TEST(DifferentialTest, NemesisDecoderMatchesItsReference) {
  std::mt19937 random(22);
  for (int index = 0; index < CASES; ++index) {
    // Archives large enough for the decoder's fast table, and small ones.
    const std::size_t tiles = random() % 4 == 0 ? 128 + random() % 200 : 1 + random() % 40;
    Bytes archive = compress_nemesis(random_data(random, 32 * tiles), random() % 2 == 0);
    if (index % 16 == 1) {
      archive.clear();
      encode_nemesis(random_data(random, 32 * tiles), archive);
    }
    const Bytes image = damaged(random, archive);
    const std::int32_t start = random_start(random, image);
    const std::uint8_t force = random() % 4 == 0 ? 1 : 0;
    NemesisDictionary dictionary;
    NemesisState state;
    state.dictionary = &dictionary;
    state.force = force;
    if (start_archive(state, image, start) != Status::finished) continue;
    if (build_dictionary(state) != Status::finished) continue;
    // Output areas of the archive's size, larger, and too small.
    const auto needed = static_cast<std::size_t>(state.tiles_left) * 32;
    const std::size_t area = random() % 4 == 0   ? needed + random() % 64
                             : random() % 8 == 0 ? needed - std::min<std::size_t>(needed, 1)
                                                 : needed;
    SCOPED_TRACE(trace(index, image, start, area) + (force ? ", forced" : ""));
    run_both(area, NEMESIS_SLACK_BYTES, [&](Bytes& ours, Bytes& theirs) {
      auto run = [&](Bytes& output, auto decode) {
        NemesisState copy = state;
        copy.output = output;
        const Status status = decode(copy);
        return NemesisOutcome{status, copy.read_pos, copy.write_pos,
                              status == Status::outside_input ? copy.outside_position : 0,
                              copy.tiles_left};
      };
      const NemesisOutcome mine = run(ours, [](NemesisState& s) { return decode_tiles(s); });
      const NemesisOutcome reference =
          run(theirs, [](NemesisState& s) { return reference::decode_tiles(s); });
      EXPECT_EQ(mine.tiles_left, reference.tiles_left);
      return std::pair{mine, reference};
    });
    if (HasFailure()) return;
  }
}

// The scan tests four offsets at once before trying them: it must find what trying every even
// offset finds, archives near the image's end and headers in noise of the right bytes included.
TEST(DifferentialTest, NemesisScanFindsWhatTryingEveryOffsetFinds) {
  std::mt19937 random(23);
  for (int index = 0; index < 200; ++index) {
    Bytes image(random() % 3000);
    for (std::uint8_t& byte : image) {
      // Bytes that often pass the header tests, so that many offsets are tried.
      byte = static_cast<std::uint8_t>(random() % 2 == 0 ? random() % 8 : 0x80 | random() % 16);
    }
    for (int archives = static_cast<int>(random() % 4); archives > 0 && image.size() > 600;
         --archives) {
      const Bytes archive =
          compress_nemesis(random_data(random, 32 * (1 + random() % 8)), random() % 2 == 0);
      const std::size_t at = (random() % (image.size() + 1)) & ~std::size_t{1};
      for (std::size_t i = 0; i < archive.size() && at + i < image.size(); ++i)
        image[at + i] = archive[i];
    }
    std::vector<std::int32_t> found;
    ASSERT_TRUE(find_nemesis_archives(image, found));
    std::vector<std::int32_t> expected;
    NemesisDictionary dictionary;
    Bytes output(static_cast<std::size_t>(NEMESIS_SCAN_MAX_TILES) * 32);
    NemesisState state;
    state.dictionary = &dictionary;
    state.output = output;
    for (std::size_t offset = 0; offset < image.size(); offset += 2) {
      if (try_nemesis_archive(state, image, static_cast<std::int32_t>(offset)))
        expected.push_back(static_cast<std::int32_t>(offset));
    }
    ASSERT_EQ(found, expected) << "case " << index;
  }
}

// The benchmarks' own data, whole: the figures they print are for decoders that agree.
TEST(DifferentialTest, DecodersMatchTheirReferencesOnTheBenchmarkData) {
  const Bytes art = few_colour_tiles(16384, 9);
  for (const Bytes& image : {kozinski_stream(), compress_kozinski(art)}) {
    run_both(KOZINSKI_OUTPUT_SIZE, KOZINSKI_SLACK_BYTES, [&](Bytes& ours, Bytes& theirs) {
      return std::pair{decode_kozinski(image, 0, ours),
                       reference::decode_kozinski(image, 0, theirs)};
    });
  }
  for (const Bytes& image : {crackers_module_stream(), compress_crackers_module(0, 0, art)}) {
    run_both(CRACKERS_OUTPUT_SIZE, CRACKERS_SLACK_BYTES, [&](Bytes& ours, Bytes& theirs) {
      return std::pair{decode_crackers(image, 0, ours),
                       reference::decode_crackers(image, 0, theirs)};
    });
  }
  Bytes maps;
  encode_enigma_greedy(plane_maps(), maps);
  run_both(ENIGMA_OUTPUT_SIZE, ENIGMA_SLACK_BYTES, [&](Bytes& ours, Bytes& theirs) {
    return std::pair{decode_enigma(maps, 0, ours), reference::decode_enigma(maps, 0, theirs)};
  });
  Bytes noisy = few_colour_tiles(32767, 5);
  std::mt19937 random(6);
  for (std::uint8_t& byte : noisy) byte = static_cast<std::uint8_t>(random());
  for (const Bytes* tiles : std::vector<const Bytes*>{&art, &noisy}) {
    for (const bool xor_mode : {false, true}) {
      const Bytes archive = compress_nemesis(*tiles, xor_mode);
      Bytes ours(tiles->size()), theirs(tiles->size());
      NemesisDictionary dictionary;
      NemesisState state;
      state.dictionary = &dictionary;
      ASSERT_EQ(start_archive(state, archive, 0), Status::finished);
      ASSERT_EQ(build_dictionary(state), Status::finished);
      NemesisState copy = state;
      state.output = ours;
      copy.output = theirs;
      EXPECT_EQ(decode_tiles(state), Status::finished);
      EXPECT_EQ(reference::decode_tiles(copy), Status::finished);
      EXPECT_EQ(state.read_pos, copy.read_pos);
      EXPECT_EQ(ours, theirs);
    }
  }
}

}  // namespace
