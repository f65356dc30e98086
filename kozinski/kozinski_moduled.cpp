// The moduled form: a header of the total size, then complete Kozinski streams of 4096 bytes each
// (the last holds the rest), every stream padded with zeros to a multiple of 16 bytes.
#include <algorithm>
#include <new>

#include "genesis/kozinski.h"
#include "genesis_core_internal.h"

namespace genesis {
namespace {

// Room a module before the last is given past its share: the decoder's fast loop runs while a
// whole step (a run of literals and a long copy with the bytes it writes past them) fits.
constexpr std::size_t MODULE_RUN_ON = 512;

std::size_t padded(std::size_t length) {
  return (length + KOZINSKI_MODULE_ALIGNMENT - 1) / KOZINSKI_MODULE_ALIGNMENT *
         KOZINSKI_MODULE_ALIGNMENT;
}

}  // namespace

KozinskiModuledResult decode_kozinski_moduled(std::span<const std::uint8_t> image,
                                              std::int32_t start,
                                              std::span<std::uint8_t> output) noexcept {
  KozinskiModuledResult result;
  InputReader input(image, start);
  const unsigned total = input.take_be16();
  if (input.ran_outside()) {
    result.status = Status::outside_input;
    result.error_position = static_cast<std::int32_t>(input.outside_position());
    return result;
  }
  if (total == 0) {
    result.status = Status::empty_header;
    result.error_position = start;
    return result;
  }
  const std::size_t modules = (total + KOZINSKI_MODULE_SIZE - 1) / KOZINSKI_MODULE_SIZE;
  result.modules = static_cast<std::int32_t>(modules);
  if (output.size() < total) {
    result.status = Status::output_full;
    result.error_position = start;
    return result;
  }
  std::int64_t position = static_cast<std::int64_t>(start) + 2;
  for (std::size_t m = 0; m < modules; ++m) {
    const std::size_t share =
        std::min<std::size_t>(KOZINSKI_MODULE_SIZE, total - m * KOZINSKI_MODULE_SIZE);
    const auto module_start = static_cast<std::int32_t>(position);
    // A module before the last is given room past its share, in the next module's place (which
    // the next module overwrites), so that the decoder's fast loop runs to its end instead of
    // leaving its last few hundred bytes to the checked loop.
    const std::size_t room = m + 1 < modules ? share + MODULE_RUN_ON : share;
    const KozinskiResult module =
        decode_kozinski(image, module_start,
                        output.subspan(m * KOZINSKI_MODULE_SIZE,
                                       std::min(room, output.size() - m * KOZINSKI_MODULE_SIZE)));
    // More than the room given is more than the module's share.
    Status status =
        module.status == Status::output_full ? Status::wrong_module_length : module.status;
    std::int32_t error_position = module.error_position;
    if (status == Status::finished && static_cast<std::size_t>(module.decoded_length) != share) {
      status = Status::wrong_module_length;
    }
    if (status == Status::wrong_module_length) error_position = module_start;
    if (status != Status::finished) {
      result.status = status;
      result.error_position = error_position;
      result.failed_module = static_cast<std::int32_t>(m);
      result.module_start = module_start;
      return result;
    }
    result.decoded_length += module.decoded_length;
    position += static_cast<std::int64_t>(
        padded(static_cast<std::size_t>(module.end_position - module_start)));
  }
  result.end_position = static_cast<std::int32_t>(position);
  return result;
}

EncodeStatus encode_kozinski_moduled(std::span<const std::uint8_t> data,
                                     std::vector<std::uint8_t>& out) noexcept {
  if (data.empty() || data.size() > static_cast<std::size_t>(KOZINSKI_MODULED_MOST))
    return EncodeStatus::input_too_long;
  std::vector<std::uint8_t> archive;
  std::vector<std::uint8_t> module;
  try {
    archive.reserve(2 + data.size() + data.size() / 8 + 64);
    archive.push_back(static_cast<std::uint8_t>(data.size() >> 8));
    archive.push_back(static_cast<std::uint8_t>(data.size()));
    for (std::size_t at = 0; at < data.size(); at += KOZINSKI_MODULE_SIZE) {
      module.clear();
      const EncodeStatus status = encode_kozinski(
          data.subspan(at, std::min(KOZINSKI_MODULE_SIZE, data.size() - at)), module);
      if (status != EncodeStatus::finished) return status;
      module.resize(padded(module.size()), 0);
      archive.insert(archive.end(), module.begin(), module.end());
    }
    out.insert(out.end(), archive.begin(), archive.end());
  } catch (const std::bad_alloc&) {
    return EncodeStatus::no_memory;
  }
  return EncodeStatus::finished;
}

}  // namespace genesis
