// The Enigma decoder as it stood before its fast path was rewritten: one word at a time through a
// bit window. Kept for the tests, which compare the library's decoder with it.
#include <bit>

#include "genesis_core_internal.h"
#include "reference/reference.h"

namespace genesis::reference {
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

}  // namespace

EnigmaResult decode_enigma(std::span<const std::uint8_t> image, std::int32_t offset,
                           std::span<std::uint8_t> output) {
  EnigmaResult result;
  InputReader input(image, offset);
  EnigmaHeader header;
  header.inline_bits = input.take();
  header.flag_mask = input.take();
  header.increment_word = static_cast<std::uint16_t>(input.take() << 8);
  header.increment_word = static_cast<std::uint16_t>(header.increment_word | input.take());
  header.common_word = static_cast<std::uint16_t>(input.take() << 8);
  header.common_word = static_cast<std::uint16_t>(header.common_word | input.take());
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

  for (;;) {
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

}  // namespace genesis::reference
