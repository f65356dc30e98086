#include "genesis/kozinski.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "genesis_core_internal.h"

namespace genesis {
namespace {

// Takes the descriptor bits of a stream and reloads fields as they run out. A freshly read field
// is only look-ahead until one of its bits is taken: then its two bytes count as consumed.
class DescriptorReader {
 public:
  explicit DescriptorReader(InputReader& input) : input_(input) { load_field(); }

  // Where the current field stands.
  std::int64_t field_position() const { return field_position_; }

  // The bits not yet taken (the next at bit 0) and how many: for a decoder that takes them itself
  // and hands them back at a packet boundary, with the field they are from.
  unsigned bits() const { return descriptor_; }
  int bits_left() const { return bits_left_; }
  void hand_back(unsigned bits, int bits_left, std::int64_t field_position) {
    descriptor_ = bits;
    bits_left_ = bits_left;
    field_position_ = field_position;
  }

  unsigned take_bit() {
    if (bits_left_ == 16) input_.consume(field_position_, 2);
    const unsigned bit = descriptor_ & 1u;
    descriptor_ >>= 1;
    if (--bits_left_ == 0) load_field();
    return bit;
  }

 private:
  void load_field() {
    field_position_ = input_.position();
    descriptor_ =
        input_.look(field_position_) | static_cast<unsigned>(input_.look(field_position_ + 1)) << 8;
    input_.skip(2);
    bits_left_ = 16;
  }

  InputReader& input_;
  unsigned descriptor_ = 0;  // bits not yet taken, the next one at bit 0
  int bits_left_ = 0;        // 16 down to 1
  std::int64_t field_position_ = 0;
};

enum class Step { next, ended, stopped };

struct Decoder {
  InputReader input;
  OutputWriter out;
  DescriptorReader descriptor;
  KozinskiResult result;

  std::span<std::uint8_t> area;

  Decoder(std::span<const std::uint8_t> image, std::int32_t start, std::span<std::uint8_t> output)
      : input(image, start), out(output), descriptor(input), area(output) {}

  Step stop(Status status, std::int64_t position) {
    result.status = status;
    result.error_position = static_cast<std::int32_t>(position);
    return Step::stopped;
  }

  // Decodes one packet, every read and write checked: a byte read outside the image reads as zero,
  // and the packet that consumed it is reported as running outside rather than by what those zeros
  // would mean.
  Step packet() {
    if (descriptor.take_bit() == 1) {
      const std::uint8_t literal = input.take();
      if (input.ran_outside()) return stop(Status::outside_input, input.outside_position());
      if (!out.put(literal)) return stop(Status::output_full, input.position());
      return Step::next;
    }

    std::size_t count = 0;
    std::size_t distance = 0;
    if (descriptor.take_bit() == 0) {
      // Short copy: 2h + l + 2 bytes from offset b - 256.
      const unsigned h = descriptor.take_bit();
      const unsigned l = descriptor.take_bit();
      const std::uint8_t b = input.take();
      if (input.ran_outside()) return stop(Status::outside_input, input.outside_position());
      distance = 256u - b;
      count = 2 * h + l + 2;
      if (distance > static_cast<std::size_t>(out.count())) {
        return stop(Status::invalid_short_copy_offset, input.position());
      }
    } else {
      // Long copy: a 13-bit distance in b0 and the top five bits of b1, a count in b1's low bits.
      const std::uint8_t b0 = input.take();
      const std::int64_t b1_position = input.position();
      const std::uint8_t b1 = input.take();
      distance = 8192u - ((static_cast<unsigned>(b1 & 0xF8) << 5) | b0);
      if (const unsigned k = b1 & 7u; k != 0) {
        count = k + 2;
      } else {
        const std::uint8_t b2 = input.take();
        if (input.ran_outside()) return stop(Status::outside_input, input.outside_position());
        if (b2 == 0) return Step::ended;  // the end packet
        if (b2 == 1) return Step::next;
        count = static_cast<std::size_t>(b2) + 1;
      }
      if (input.ran_outside()) return stop(Status::outside_input, input.outside_position());
      // Only a copy that copies is tested, against the output it reads from.
      if (distance > static_cast<std::size_t>(out.count())) {
        return stop(Status::invalid_long_copy_offset, b1_position);
      }
    }
    if (!out.copy_back(distance, count)) return stop(Status::output_full, input.position());
    return Step::next;
  }
};

// Copies n bytes from `distance` back, 16 at a time; it may write up to 32 bytes past them. The
// first 32 are copied whatever n is: most copies are shorter, and need no other decision.
inline void copy_back_wide(std::uint8_t* to, std::size_t distance, std::size_t n) {
  std::size_t step = distance;
  if (distance < 16) {
    // The first 16 bytes one by one; from there the bytes repeat with a period of `distance`, so
    // they can be copied 16 at a time from the first multiple of it that is 16 or more back.
    for (std::size_t i = 0; i < 16; ++i) to[i] = *(to - distance + i);
    step = (16 + distance - 1) / distance * distance;
    std::memcpy(to + 16, to + 16 - step, 16);
  } else {
    std::memcpy(to, to - step, 16);
    std::memcpy(to + 16, to + 16 - step, 16);
  }
  if (n <= 32) return;
  for (std::size_t done = 32; done < n; done += 32) {
    std::memcpy(to + done, to + done - step, 16);
    std::memcpy(to + done + 16, to + done + 16 - step, 16);
  }
}

// A copy's distance and count from its descriptor bits after the leading 0 (long; and for a short
// copy h and l) and its second byte (a long copy's b1): bits 0-15 the distance plus b0, bits 16-23
// the count (0 for a long copy whose count is in a third byte).
struct CopyTable {
  std::array<std::uint32_t, 8 * 256> entry{};
  constexpr CopyTable() {
    for (unsigned descriptor = 0; descriptor < 8; ++descriptor) {
      for (unsigned b1 = 0; b1 < 256; ++b1) {
        const bool is_long = (descriptor & 1u) != 0;  // descriptor bit 1, then h, l
        const unsigned h = (descriptor >> 1) & 1u;
        const unsigned l = (descriptor >> 2) & 1u;
        const unsigned distance_plus_b0 = is_long ? 8192u - ((b1 & 0xF8u) << 5) : 256u;
        const unsigned count = is_long ? ((b1 & 7u) == 0 ? 0 : (b1 & 7u) + 2) : 2 * h + l + 2;
        entry[descriptor << 8 | b1] = distance_plus_b0 | count << 16;
      }
    }
  }
};
constexpr CopyTable COPY_TABLE;

// The most the fast loop reads in one step (two descriptor fields, a run of 16 literals read 16
// at a time, three data bytes) and writes (16 literals, then a long copy of 256 bytes and the 32
// it may write past them).
constexpr std::int64_t FAST_INPUT = 2 + 16 + 2 + 3;
constexpr std::size_t FAST_OUTPUT = 16 + 256 + 32;

// Decodes packets with the descriptor bits in a register of its own. Each step is a run of
// literals (perhaps none), counted from the bits at once and moved as one, then a copy, short or
// long read without a branch on which: so the choice between literal and copy, which real data
// makes at random, is no branch either. A field runs out only within a packet's own bits, which all
// come before its data bytes, so when a packet will take every bit left, the next field is read at
// once from where the packet's data would have started. Runs while the buffers' ends are far;
// stops at the end packet (Step::ended) or before a copy reaching before the output, which the
// checked loop reports.
Step decode_fast(Decoder& decoder) {
  const std::span<const std::uint8_t> image = decoder.input.image();
  const std::int64_t start = decoder.input.position();
  std::int64_t field = decoder.descriptor.field_position();
  if (start < 0 || field < 0 || decoder.area.size() < FAST_OUTPUT) return Step::next;
  const std::uint8_t* const bytes = image.data();
  const std::int64_t last_in = static_cast<std::int64_t>(image.size()) - FAST_INPUT;
  std::uint8_t* const area = decoder.area.data();
  const std::size_t first_out = static_cast<std::size_t>(decoder.out.count());
  const std::size_t last_out = decoder.area.size() - FAST_OUTPUT;
  std::int64_t in = start;
  std::size_t out = first_out;
  std::uint32_t bits = decoder.descriptor.bits();  // the next at bit 0, zeros above `left`
  int left = decoder.descriptor.bits_left();
  std::int64_t previous_field = field;
  // Reads the next field ahead when the packet about to be read takes every bit left. (A branch:
  // done by masks, it would make every packet's data wait for the decision.)
  auto read_field_if = [&](bool needed) {
    if (!needed) return;
    bits |= static_cast<std::uint32_t>(bytes[in] | bytes[in + 1] << 8) << left;
    previous_field = field;
    field = in;
    in += 2;
    left += 16;
  };
  Step step = Step::next;
  while (in <= last_in && out <= last_out) {
    // Literals up to the field's last bit but one, or 16; with one bit left any packet takes it.
    read_field_if(left == 1);
    const int run = std::min({std::countr_one(bits), left - 1, 16});
    std::memcpy(area + out, bytes + in, 16);
    out += static_cast<std::size_t>(run);
    in += run;
    bits >>= run;
    left -= run;
    if ((bits & 1u) != 0) continue;  // the run was cut short: more literals

    // A copy: 2 bits for a long one, 4 for a short one (and at least 2 when one is left).
    const std::int64_t packet_in = in;
    const unsigned is_long_or_unknown = left == 1 || (bits & 2u) != 0;
    read_field_if(static_cast<int>(4 - 2 * is_long_or_unknown) >= left);
    // Short or long, from one table on the copy's descriptor bits and its second byte: real data
    // mixes them at random, so the choice is no branch. A long copy whose count is in a third
    // byte (b1 & 7 = 0) is a branch, so that where the next packet starts does not wait for b1.
    const unsigned b0 = bytes[in];
    const unsigned b1 = bytes[in + 1];
    const std::uint32_t copy = COPY_TABLE.entry[(bits & 0x0Eu) << 7 | b1];
    const unsigned is_long = (bits >> 1) & 1u;
    unsigned copied_from = (copy & 0xFFFFu) - b0;
    unsigned count = copy >> 16;
    const int taken = 4 - 2 * static_cast<int>(is_long);
    std::int64_t next = in + 1 + is_long;
    if (count == 0) {  // the count is in b2
      const unsigned b2 = bytes[in + 2];
      next = in + 3;
      if (b2 == 0) {  // the end packet
        in = next;
        step = Step::ended;
        break;
      }
      count = b2 + 1u;
      if (b2 == 1) {
        // No copy at all, nor a test of its distance: 32 bytes copied from 16 back write only
        // past the output, and the test passes once 16 bytes are out (before, the checked loop
        // takes the packet).
        count = 0;
        copied_from = 16;
      }
    }
    if (copied_from > out) {
      // Left to the checked loop from the packet's start. A field read ahead for it (which it
      // would have read first) is given back.
      in = packet_in;
      if (left > 16) {
        left -= 16;
        bits &= (1u << left) - 1;
        in = field;
        field = previous_field;
      }
      break;
    }
    copy_back_wide(area + out, copied_from, count);
    out += count;
    in = next;
    bits >>= taken;
    left -= taken;
  }
  decoder.input.skip(in - start);
  decoder.out.skip_inside(out - first_out);
  decoder.descriptor.hand_back(bits, left, field);
  return step;
}

}  // namespace

KozinskiResult decode_kozinski(std::span<const std::uint8_t> image, std::int32_t start,
                               std::span<std::uint8_t> output) noexcept {
  Decoder decoder(image, start, output);
  Step step = Step::next;
  while (step == Step::next) {
    // Packets far from both ends need no checks; the ones near an end, and the rare ones the fast
    // loop leaves, take the checked path. (The current field lies before the position, so it is
    // in the image once its start is.)
    step = decode_fast(decoder);
    if (step == Step::next) step = decoder.packet();
  }
  decoder.result.decoded_length = decoder.out.count();
  if (step == Step::ended)
    decoder.result.end_position = static_cast<std::int32_t>(decoder.input.position());
  return decoder.result;
}

}  // namespace genesis
