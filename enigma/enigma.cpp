#include "genesis/enigma.h"

#include <bit>
#include <cstring>

#include "genesis_core_internal.h"

namespace genesis {
namespace {

// The bits fetched from the stream but not yet read. The format fetches bytes one at a time: two
// at the start; after every packet head and every inline value when 8 or fewer bits are unread;
// and in the middle of an inline value when it needs a bit and none is unread. So at least 8 bits
// are unread before every packet head, and after each of those fetch points 9 to 16 are: the
// window has then fetched exactly floor(B / 8) + 2 bytes of a stream of which B bits were read.
// That is all the fetching decides, so the window reads the stream as a bit cursor and works its
// position out from B; after the end code it is offset + 8 + floor(B / 8).
//
// Fetched bytes are look-ahead: only a byte one of whose bits is read counts as consumed, so a
// stream that ends at the last byte of its file decodes although the window looks past it.
class BitWindow {
 public:
  BitWindow(InputReader& input, std::int64_t stream_start)
      : input_(input),
        stream_(input.image(), stream_start),
        stream_start_(stream_start),
        first_unconsumed_(stream_start) {}

  // The next n bits (1 to 25).
  unsigned read(int n) {
    const unsigned bits = stream_.peek32(bits_read_) >> (32 - n);
    bits_read_ += n;
    return bits;
  }
  // The next 3 bits, left unread.
  unsigned peek3() { return stream_.peek32(bits_read_) >> 29; }
  unsigned read_bit() { return read(1); }

  // A fetch point: the bits read so far count as consumed (the input reader notes one outside the
  // image), and position() stands where the format's fetching puts it.
  void refill() {
    if (bits_read_ == 0) return;
    const std::int64_t last = stream_.byte_of(bits_read_ - 1);
    input_.consume(first_unconsumed_, last + 1 - first_unconsumed_);
    first_unconsumed_ = last + 1;
  }
  std::int64_t position() const { return stream_start_ + 2 + bits_read_ / 8; }

  std::int64_t bits_read() const { return bits_read_; }
  std::int64_t stream_start() const { return stream_start_; }
  // Reads n bits a codec has read itself and knows to lie in the image, and refills: they count
  // as consumed, and are.
  void skip_inside(std::int64_t n) {
    bits_read_ += n;
    first_unconsumed_ = stream_.byte_of(bits_read_ - 1) + 1;
  }

 private:
  InputReader& input_;
  MsbBitStream stream_;
  std::int64_t stream_start_;
  std::int64_t bits_read_ = 0;  // B
  std::int64_t first_unconsumed_;
};

// For each flag mask, the flag bits as read (the first read the highest) spread onto the word bits
// 11 to 15 that the mask selects.
struct FlagSpread {
  std::array<std::array<std::uint16_t, 32>, 32> word{};
  std::array<int, 32> count{};
  constexpr FlagSpread() {
    for (unsigned mask = 0; mask < 32; ++mask) {
      count[mask] = std::popcount(mask);
      for (unsigned read = 0; read < 32; ++read) {
        int next = count[mask] - 1;  // the read bit that goes to the next selected word bit
        std::uint16_t flags = 0;
        for (int word_bit = 15; word_bit >= 11; --word_bit) {
          if ((mask >> (word_bit - 11)) & 1u)
            flags |= static_cast<std::uint16_t>(((read >> next--) & 1u) << word_bit);
        }
        word[mask][read] = flags;
      }
    }
  }
};
constexpr FlagSpread FLAG_SPREAD;

// Reads an inline value: the flag bits flag_mask selects, then inline_bits low bits.
std::uint16_t read_inline_value(BitWindow& window, const EnigmaHeader& header) {
  const unsigned mask = header.flag_mask & 0x1Fu;
  const int flag_count = FLAG_SPREAD.count[mask];
  const std::uint32_t flags = flag_count > 0 ? FLAG_SPREAD.word[mask][window.read(flag_count)] : 0u;
  // Only the low 16 bits of the low part reach the value, so a part wider than 32 bits may wrap.
  std::uint32_t low = 0;
  for (int left = header.inline_bits; left > 0; left -= 16) {
    const int take = left < 16 ? left : 16;
    low = (low << take) | window.read(take);
  }
  return static_cast<std::uint16_t>(flags + low);
}

// The packet head and count from the next 7 stream bits: the kind (0, 1, or 4 to 7 as the heads
// read), the bits they take (6 or 7) and n.
struct PacketHeads {
  std::array<std::uint8_t, 128> kind{}, bits{}, words{};
  constexpr PacketHeads() {
    for (unsigned top = 0; top < 128; ++top) {
      const bool short_head = (top & 0x40) == 0;
      kind[top] = static_cast<std::uint8_t>(short_head ? top >> 5 : top >> 4);
      bits[top] = short_head ? 6 : 7;
      words[top] = static_cast<std::uint8_t>((short_head ? (top >> 1) & 15 : top & 15) + 1);
    }
  }
};
constexpr PacketHeads PACKET_HEADS;

// A run of the kinds other than the list is base + step * i for i < n: the step of each kind.
constexpr std::array<std::uint16_t, 8> RUN_STEP = {1, 0, 0, 0, 0, 1, 0xFFFF, 0};

// The fast packets run while a whole packet's bits lie in the image, with the 16 bytes past them a
// refill may load (its 8, from up to 8 bytes ahead of the bits taken), and 16 words and their slack
// fit in the output; only for inline values of at most 16 bits.
constexpr int FAST_VALUE_BITS = 16 + 5;
constexpr std::int64_t FAST_INPUT = (7 + 16 * FAST_VALUE_BITS) / 8 + 1 + 16;
constexpr std::size_t FAST_OUTPUT = 64;

// The fast path's reading of inline values: flag bits spread by a table, low bits added.
struct InlineValues {
  const std::array<std::uint16_t, 32>& spread;
  int low_bits;
  int width;  // flag bits and low bits: at most FAST_VALUE_BITS
  // The value at the top of `ahead`, which holds at least `width` bits.
  std::uint16_t value(std::uint64_t ahead) const {
    const auto bits = static_cast<std::uint32_t>((ahead >> 1) >> (63 - width));
    return static_cast<std::uint16_t>(spread[bits >> low_bits] + (bits & ((1u << low_bits) - 1)));
  }
};

using WordVector [[gnu::vector_size(16)]] = std::uint16_t;

// Writes base + step * i for i < 16 as big-endian words: 32 bytes, of which the caller keeps 2n.
// The steps are 0, 1 and -1, so step * i is a ramp from a table by the kind.
struct Ramps {
  alignas(16) std::uint16_t step[8][16];  // step * i for i < 16, by kind
  constexpr Ramps() : step{} {
    for (unsigned kind = 0; kind < 8; ++kind) {
      for (int i = 0; i < 16; ++i) step[kind][i] = static_cast<std::uint16_t>(RUN_STEP[kind] * i);
    }
  }
};
constexpr Ramps RAMPS;

inline void put_run(std::uint8_t* to, std::uint16_t base, unsigned kind) {
  WordVector halves[2];
  std::memcpy(halves, RAMPS.step[kind], 32);
  for (WordVector words : halves) {
    words += base;
    const WordVector big_endian =
        std::endian::native == std::endian::little ? (words << 8 | words >> 8) : words;
    std::memcpy(to, &big_endian, 16);
    to += 16;
  }
}

inline void put_word(std::uint8_t* to, std::uint16_t word) {
  to[0] = static_cast<std::uint8_t>(word >> 8);
  to[1] = static_cast<std::uint8_t>(word);
}

// Packets decoded with no check but the loop's: the stream bits as a cursor into the image, one
// 8-byte look per packet head and per inline value.
struct FastPackets {
  const std::uint8_t* image;
  std::int64_t stream_start;
  std::uint8_t* output;
  const InlineValues& values;

  // Decodes packets while the stream bit lies in [first_bit, end_bit) and at most last_out bytes
  // are output; true when it meets the end code (and has read it). The stream bits stand in a
  // register refilled from the image before each packet and each two list values, so that where a
  // packet starts waits only for the bits of the one before it, not for a load.
  bool run(std::int64_t& bit, std::int64_t first_bit, std::int64_t end_bit, std::size_t& out,
           std::size_t last_out, std::uint16_t& increment_word, std::uint16_t common_word) const {
    if (bit < first_bit || bit >= end_bit) return false;  // the image's ends are near
    // The stream bits [consumed, consumed + held) stand at the top of `bits`, the rest zero or
    // the stream's own bits that follow; `next` is the stream byte after the held ones.
    BitRegister stream_bits;
    stream_bits.next = bit >> 3;
    std::uint64_t& bits = stream_bits.bits;
    int& held = stream_bits.held;
    std::int64_t& next = stream_bits.next;
    const std::int64_t end_byte = end_bit >> 3;
    auto refill = [&] { stream_bits.refill(image + stream_start); };
    auto take = [&](int n) {
      bits <<= n;
      held -= n;
    };
    refill();
    take(static_cast<int>(bit & 7));
    bool ended = false;
    while (next - (held >> 3) < end_byte && out <= last_out) {
      refill();
      const auto top = static_cast<unsigned>(bits >> 57);
      const unsigned kind = PACKET_HEADS.kind[top];
      const unsigned n = PACKET_HEADS.words[top];
      take(PACKET_HEADS.bits[top]);
      std::uint8_t* const to = output + out;
      out += 2 * n;
      if (kind != 7) {
        const std::uint16_t value = values.value(bits);
        // The base by masks as well: the incrementing word, the common word or the value.
        const unsigned is_increment = 0u - static_cast<unsigned>(kind == 0);
        const unsigned is_common = 0u - static_cast<unsigned>(kind == 1);
        const auto base =
            static_cast<std::uint16_t>((increment_word & is_increment) | (common_word & is_common) |
                                       (value & ~(is_increment | is_common)));
        put_run(to, base, kind);
        // By masks: the kinds follow one another at random.
        take(values.width & -static_cast<int>(kind >= 4));
        increment_word = static_cast<std::uint16_t>(increment_word + (n & (0u - (kind == 0))));
        continue;
      }
      if (n == 16) {  // the end code: its count counts no words
        out -= 2 * n;
        ended = true;
        break;
      }
      // The list: two values from each refill (at least 56 bits for two of at most 21).
      for (unsigned i = 0; i < n; i += 2) {
        refill();
        put_word(to + 2 * i, values.value(bits));
        put_word(to + 2 * i + 2, values.value(bits << values.width));
        take(values.width * static_cast<int>(n - i >= 2 ? 2 : 1));
      }
    }
    bit = 8 * next - held;
    return ended;
  }
};

}  // namespace

EnigmaResult decode_enigma(std::span<const std::uint8_t> image, std::int32_t start,
                           std::span<std::uint8_t> output) noexcept {
  EnigmaResult result;
  InputReader input(image, start);
  EnigmaHeader header;
  header.inline_bits = input.take();
  header.flag_mask = input.take();
  header.increment_word = input.take_be16();
  header.common_word = input.take_be16();
  BitWindow window(input, input.position());

  std::size_t out = 0;
  std::uint16_t increment_word = header.increment_word;
  auto stop = [&](Status status, std::int64_t position) {
    result.status = status;
    result.decoded_length = static_cast<std::int32_t>(out);
    result.error_position = static_cast<std::int32_t>(position);
    return result;
  };
  auto put = [&](std::uint16_t word) {
    output[out] = static_cast<std::uint8_t>(word >> 8);
    output[out + 1] = static_cast<std::uint8_t>(word);
    out += 2;
  };

  const bool fast_values = header.inline_bits <= 16 && !input.ran_outside();
  const unsigned mask = header.flag_mask & 0x1Fu;
  const InlineValues values{FLAG_SPREAD.word[mask], header.inline_bits,
                            FLAG_SPREAD.count[mask] + header.inline_bits};
  for (;;) {
    if (fast_values) {
      FastPackets fast{image.data(), window.stream_start(), output.data(), values};
      // Stream bits from `bit` on whose byte and the FAST_INPUT - 1 after it are in the image.
      const std::int64_t first_bit = -8 * window.stream_start();
      const std::int64_t end_bit =
          8 * (static_cast<std::int64_t>(image.size()) - FAST_INPUT + 1 - window.stream_start());
      std::int64_t bit = window.bits_read();
      const std::size_t last_out = output.size() >= FAST_OUTPUT ? output.size() - FAST_OUTPUT : 0;
      const bool ended =
          output.size() >= FAST_OUTPUT &&
          fast.run(bit, first_bit, end_bit, out, last_out, increment_word, header.common_word);
      if (bit > window.bits_read()) window.skip_inside(bit - window.bits_read());
      if (ended) {
        result.decoded_length = static_cast<std::int32_t>(out);
        result.end_position = static_cast<std::int32_t>(window.position());
        return result;
      }
    }

    if (input.ran_outside()) return stop(Status::outside_input, input.outside_position());
    unsigned head = window.peek3();
    if ((head & 4u) == 0) {
      head >>= 1;
      window.read(2);
    } else {
      window.read(3);
    }
    const unsigned count = window.read(4);
    window.refill();
    if (input.ran_outside()) return stop(Status::outside_input, input.outside_position());
    if (head == 7 && count == 15) break;  // the end code

    const std::size_t n = count + 1;
    if (output.size() - out < 2 * n) return stop(Status::output_full, window.position());
    switch (head) {
      case 0:  // incrementing copy
        for (std::size_t i = 0; i < n; ++i) put(increment_word++);
        break;
      case 1:  // common copy
        for (std::size_t i = 0; i < n; ++i) put(header.common_word);
        break;
      case 4:
      case 5:
      case 6: {  // inline repeat, ascending, descending
        std::uint16_t value = read_inline_value(window, header);
        window.refill();
        if (input.ran_outside()) return stop(Status::outside_input, input.outside_position());
        const int step = head == 4 ? 0 : head == 5 ? 1 : -1;
        for (std::size_t i = 0; i < n; ++i) {
          put(value);
          value = static_cast<std::uint16_t>(value + step);
        }
        break;
      }
      default:  // inline list: each value read just before it is written
        for (std::size_t i = 0; i < n; ++i) {
          const std::uint16_t value = read_inline_value(window, header);
          window.refill();
          if (input.ran_outside()) return stop(Status::outside_input, input.outside_position());
          put(value);
        }
        break;
    }
  }
  result.decoded_length = static_cast<std::int32_t>(out);
  result.end_position = static_cast<std::int32_t>(window.position());
  return result;
}

}  // namespace genesis
