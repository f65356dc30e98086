// Test-only PNG files made through libpng's simplified interface, for feeding TILEPNG pictures it
// did not make itself: truecolour with alpha, and 8-bit indexed colour with a palette of 256.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

// An RGBA picture, 4 bytes a pixel, row by row.
inline std::vector<std::uint8_t> rgba_png(const std::vector<std::uint8_t>& pixels, unsigned width,
                                          unsigned height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
  std::vector<std::uint8_t> png(size);
  png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr);
  png.resize(size);
  return png;
}

// An 8-bit indexed picture whose palette has 256 entries (greys), so indexes above 15 are valid
// PNG.
inline std::vector<std::uint8_t> indexed_png(const std::vector<std::uint8_t>& indexes,
                                             unsigned width, unsigned height) {
  std::vector<std::uint8_t> colourmap(256 * 3);
  for (unsigned i = 0; i < 256; ++i)
    colourmap[3 * i] = colourmap[3 * i + 1] = colourmap[3 * i + 2] = static_cast<std::uint8_t>(i);
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGB_COLORMAP;
  image.colormap_entries = 256;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, indexes.data(), 0, colourmap.data());
  std::vector<std::uint8_t> png(size);
  png_image_write_to_memory(&image, png.data(), &size, 0, indexes.data(), 0, colourmap.data());
  png.resize(size);
  return png;
}
