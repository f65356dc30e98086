// The extended 16 KB form of a special stage, as a save state holds it: what QUIRNOL -p writes
// around decoded words and what VOLSKAR -p and ENIPACK -p take the words from. A form of the
// programs, not of the Enigma format.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace genesis::frame {

// The extended 16 KB form of a special stage: 4096 zero bytes; 64 rows of 128 bytes, each 32 zero
// bytes, 64 data bytes and 32 zero bytes; 4096 zero bytes. The data bytes are the first 4096 bytes
// of a decoded stream, 64 to a row.
struct SpecialStageForm {
  static constexpr std::size_t SIZE = 0x4000;
  static constexpr std::size_t ZERO_BLOCK = 0x1000;
  static constexpr std::size_t ROWS = 64;
  static constexpr std::size_t ROW_SIZE = 128;
  static constexpr std::size_t ROW_MARGIN = 32;
  static constexpr std::size_t ROW_DATA = 64;
  static constexpr std::size_t DATA_SIZE = ROWS * ROW_DATA;  // 4096
};

inline constexpr std::array<std::uint8_t, SpecialStageForm::ZERO_BLOCK> SPECIAL_STAGE_ZEROS{};

// Writes the form to `sink` (anything with bool write(std::span<const std::uint8_t>)) from the
// first 4096 bytes of `decoded`, the bytes a stream decoded to: past their end the rows hold
// zeros, whatever lies in the output area beyond them. One write of the leading zero block, three
// per row, one of the trailing block. False as soon as a write fails.
template <typename Sink>
bool pad_special_stage(Sink& sink, std::span<const std::uint8_t> decoded) {
  using Bytes = std::span<const std::uint8_t>;
  const Bytes zeros(SPECIAL_STAGE_ZEROS);
  if (!sink.write(zeros)) return false;
  for (std::size_t row = 0; row < SpecialStageForm::ROWS; ++row) {
    const std::size_t from = row * SpecialStageForm::ROW_DATA;
    const Bytes data = from < decoded.size()
                           ? decoded.subspan(from).first(
                                 std::min(SpecialStageForm::ROW_DATA, decoded.size() - from))
                           : Bytes{};
    if (!sink.write(zeros.first(SpecialStageForm::ROW_MARGIN)) || !sink.write(data) ||
        !sink.write(
            zeros.first(SpecialStageForm::ROW_DATA - data.size() + SpecialStageForm::ROW_MARGIN))) {
      return false;
    }
  }
  return sink.write(zeros);
}

// The 4096 data bytes of a form: file offsets 4096 + 128 r + 32 to + 95 for the rows r. What lies
// past the end of `form` reads as zero.
std::array<std::uint8_t, SpecialStageForm::DATA_SIZE> strip_special_stage(
    std::span<const std::uint8_t> form);

}  // namespace genesis::frame
