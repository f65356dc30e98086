/*
 * Reverses pad_special_stage: copies each row's 64 data bytes out of the form, and leaves zeros
 * where the form ends early.
 */
#include "special_stage.h"

namespace genesis::frame {

std::array<std::uint8_t, SpecialStageForm::DATA_SIZE> strip_special_stage(
    std::span<const std::uint8_t> form) {
  std::array<std::uint8_t, SpecialStageForm::DATA_SIZE> data{};
  for (std::size_t row = 0; row < SpecialStageForm::ROWS; ++row) {
    // Row 1, for example, starts at 4096 + 128 + 32 = 4256.
    const std::size_t from = SpecialStageForm::ZERO_BLOCK + row * SpecialStageForm::ROW_SIZE +
                             SpecialStageForm::ROW_MARGIN;
    for (std::size_t i = 0; i < SpecialStageForm::ROW_DATA && from + i < form.size(); ++i) {
      data[row * SpecialStageForm::ROW_DATA + i] = form[from + i];
    }
  }
  return data;
}

}  // namespace genesis::frame
