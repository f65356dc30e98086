// The Crackers module decoder as it stood before its fast path was rewritten: one item at a time.
// Kept for the tests, which compare the library's decoder with it.
#include "genesis_core_internal.h"
#include "reference/reference.h"

namespace genesis::reference {
namespace {

struct CrackersModuleHeader {
  std::uint16_t load_location = 0;
  std::uint16_t unused = 0;
  std::uint16_t control = 0;

  int shift() const { return 4 - (control >> 14); }                   // s, 1 to 4
  std::int32_t flag_bytes() const { return (control & 0x3FFF) + 1; }  // F + 1
  std::int64_t length() const { return 6 + 9 * static_cast<std::int64_t>(flag_bytes()); }
  // The most a module can decode to: a first literal, then references of the longest length.
  std::int64_t largest_output() const {
    return 1 + ((1 << shift()) + 1) * (8 * static_cast<std::int64_t>(flag_bytes()) - 1);
  }
};

// Takes the flag bits of a module: the next flag byte is read from the stream the moment its first
// bit is needed, so flag bytes stand between the groups of eight items.
class FlagBitReader {
 public:
  FlagBitReader(std::uint8_t first_flag_byte, std::int32_t flag_bytes_to_load)
      : flag_byte_(first_flag_byte), to_load_(flag_bytes_to_load) {}

  bool more() const { return to_load_ > 0 || bit_index_ >= 0; }

  // The next bit; `stream` yields the next flag byte when the current one is used up.
  template <typename NextByte>
  unsigned take(NextByte&& stream) {
    if (bit_index_ < 0) {
      flag_byte_ = stream();
      --to_load_;
      bit_index_ = 7;
    }
    return (static_cast<unsigned>(flag_byte_) >> static_cast<unsigned>(bit_index_--)) & 1u;
  }

 private:
  std::uint8_t flag_byte_;
  int bit_index_ = 7;  // 7 down to -1, -1 meaning used up
  std::int32_t to_load_;
};

}  // namespace

CrackersResult decode_crackers(std::span<const std::uint8_t> image, std::int32_t position,
                               std::span<std::uint8_t> output) {
  CrackersResult result;
  result.start_position = position;
  InputReader input(image, position);
  const auto image_length = static_cast<std::int64_t>(image.size());
  CrackersModuleHeader header;
  header.load_location = static_cast<std::uint16_t>(input.take() << 8);
  header.load_location = static_cast<std::uint16_t>(header.load_location | input.take());
  header.unused = static_cast<std::uint16_t>(input.take() << 8);
  header.unused = static_cast<std::uint16_t>(header.unused | input.take());
  header.control = static_cast<std::uint16_t>(input.take() << 8);
  header.control = static_cast<std::uint16_t>(header.control | input.take());
  result.load_location = header.load_location;
  // The header says how long the module is: all of it must be in the image.
  if (input.ran_outside() || position + header.length() > image_length) {
    result.status = Status::outside_input;
    result.error_position = input.ran_outside()
                                ? static_cast<std::int32_t>(input.outside_position())
                                : static_cast<std::int32_t>(image_length);
    return result;
  }
  if (static_cast<std::int64_t>(output.size()) < header.largest_output()) {
    result.status = Status::output_full;
    result.error_position = position;
    return result;
  }

  // From here every byte of the module is known to lie in the image, and every copy to fit. With
  // 8 bytes to spare past the largest output, copies move 8 bytes at a time.
  const std::uint8_t* stream = image.data() + input.position();
  OutputWriter out(output);
  const bool spare = static_cast<std::int64_t>(output.size()) >=
                     header.largest_output() + static_cast<std::int64_t>(OutputWriter::SLACK);
  const int shift = header.shift();
  const unsigned length_mask = (1u << shift) - 1;
  FlagBitReader flags(*stream++, header.flag_bytes() - 1);
  auto next_flag_byte = [&] { return *stream++; };
  while (flags.more()) {
    if (flags.take(next_flag_byte) == 0) {
      out.put_inside(*stream++);
      continue;
    }
    const unsigned reference = *stream++;
    const std::size_t distance = (reference >> shift) + 1;
    const std::size_t length = (reference & length_mask) + 2;
    if (distance > static_cast<std::size_t>(out.count())) {
      result.status = Status::invalid_reference;
      result.error_position = static_cast<std::int32_t>(stream - image.data());
      return result;
    }
    if (spare) {
      out.copy_back_inside(distance, length);
    } else {
      out.copy_back(distance, length);
    }
  }
  result.decoded_length = out.count();
  result.end_position = static_cast<std::int32_t>(stream - image.data());
  return result;
}

}  // namespace genesis::reference
