#include "png_file.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

namespace genesis::picture {

namespace {

// libpng reports errors by a long jump out of its calls. The functions that call it below hold no
// C++ objects with destructors across those calls: buffers are the caller's or come from malloc,
// and the error text is copied into a fixed array.
struct ErrorText {
  char text[200] = {};
};

void on_error(png_structp png, png_const_charp message) {
  auto* error = static_cast<ErrorText*>(png_get_error_ptr(png));
  std::strncpy(error->text, message, sizeof error->text - 1);
  png_longjmp(png, 1);
}
void on_warning(png_structp, png_const_charp) {}

// What libpng may take for a picture: the sides TILEPNG reads, and at most 1 MiB for a chunk it
// keeps in memory. The ancillary chunks TILEPNG has no use for are skipped unread (a picture's
// text, profile or suggested palette can't cost memory), and read_png checks every chunk's length
// against the file first, so that a small file can't make libpng allocate gigabytes for a chunk
// whose bytes are not there.
constexpr png_alloc_size_t MOST_CHUNK_BYTES = 1 << 20;
void set_limits(png_structp png) {
  png_set_user_limits(png, static_cast<png_uint_32>(MOST_SIDE),
                      static_cast<png_uint_32>(MOST_SIDE));
  png_set_chunk_malloc_max(png, MOST_CHUNK_BYTES);
  static const png_byte unused[] =
      "zTXt\0iTXt\0sPLT\0pCAL\0iCCP\0eXIf\0sCAL\0hIST\0bKGD\0"
      "cHRM\0gAMA\0oFFs\0pHYs\0sBIT\0sRGB\0tIME";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, unused, 16);
}

// True when every chunk up to IEND (or the file's end) declares no more bytes than the file holds
// after it.
bool chunk_lengths_fit(std::span<const std::uint8_t> bytes) {
  std::size_t at = 8;  // past the signature (a file shorter than it is libpng's to refuse)
  while (bytes.size() >= at && bytes.size() - at >= 8) {
    const std::uint32_t length = static_cast<std::uint32_t>(bytes[at]) << 24 |
                                 static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
                                 static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    if (length > bytes.size() - at - 8) return false;
    if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) return true;
    at += std::min<std::size_t>(bytes.size() - at, std::size_t{length} + 12);
  }
  return true;
}

// The PNG being written, in memory that grows by realloc.
struct Sink {
  unsigned char* bytes = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  if (sink->size + length > sink->capacity) {
    const std::size_t capacity = (sink->size + length) * 2;
    auto* grown = static_cast<unsigned char*>(std::realloc(sink->bytes, capacity));
    if (grown == nullptr) png_error(png, "out of memory");
    sink->bytes = grown;
    sink->capacity = capacity;
  }
  std::memcpy(sink->bytes + sink->size, data, length);
  sink->size += length;
}
void flush_bytes(png_structp) {}

// Writes the picture into `sink`; false with `error` set on failure. `packed` holds the rows at
// `depth` bits a pixel, `count_text` the tile count (null for none).
bool write_c(const SheetPicture& picture, const unsigned char* packed, std::size_t stride,
             int depth, const png_color* colours, char* count_text, Sink* sink, ErrorText* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, write_bytes, flush_bytes);
  set_limits(png);
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), depth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, colours, static_cast<int>(picture.palette.size()));
  if (!picture.alpha.empty())
    png_set_tRNS(png, info, picture.alpha.data(), static_cast<int>(picture.alpha.size()), nullptr);
  char key[] = "Tiles";
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = key;
  text.text = count_text;
  if (count_text != nullptr) png_set_text(png, info, &text, 1);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (std::size_t y = 0; y < picture.height; ++y) png_write_row(png, packed + y * stride);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The PNG being read, from memory.
struct Source {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t at;
};

void read_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* source = static_cast<Source*>(png_get_io_ptr(png));
  if (length > source->size - source->at) png_error(png, "the file ends too soon");
  std::memcpy(data, source->bytes + source->at, length);
  source->at += length;
}

struct ReadC {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int indexed = 0;
  unsigned char* pixels = nullptr;  // malloc'd: 1 byte a pixel when indexed, else 4
  unsigned char** rows = nullptr;   // malloc'd, freed before returning
  long tile_count = -1;
};

void take_tile_count(png_structp png, png_infop info, ReadC* out) {
  png_textp texts = nullptr;
  int count = 0;
  png_get_text(png, info, &texts, &count);
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(texts[i].key, "Tiles") == 0 && texts[i].text != nullptr) {
      char* end = nullptr;
      const long value = std::strtol(texts[i].text, &end, 10);
      if (end != texts[i].text && *end == '\0' && value >= 0) out->tile_count = value;
    }
  }
}

bool read_c(const Source* source_in, ReadC* out, ErrorText* error) {
  Source source = *source_in;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, on_error, on_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr || setjmp(png_jmpbuf(png))) {
    std::free(out->rows);
    out->rows = nullptr;
    std::free(out->pixels);
    out->pixels = nullptr;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &source, read_bytes);
  set_limits(png);
  // An index past the palette chunk's entries is read as it stands: MAPPNG takes an index as
  // line x 16 + colour, whatever the length of the palette.
  png_set_check_for_invalid_index(png, 0);
  png_read_info(png, info);
  out->width = png_get_image_width(png, info);
  out->height = png_get_image_height(png, info);
  if (!sheet_fits(out->width, out->height)) {
    png_error(png, "the picture is larger than any sheet of tiles");
  }
  const int colour_type = png_get_color_type(png, info);
  out->indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
  if (out->indexed) {
    png_set_packing(png);  // 1, 2 and 4-bit indexes as one byte each, kept as they are
  } else {
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const std::size_t bytes_per_pixel = out->indexed ? 1 : 4;
  if (png_get_rowbytes(png, info) != out->width * bytes_per_pixel)
    png_error(png, "an unexpected pixel format");
  out->pixels = static_cast<unsigned char*>(
      std::malloc(static_cast<std::size_t>(out->width) * out->height * bytes_per_pixel));
  out->rows = static_cast<unsigned char**>(std::malloc(sizeof(unsigned char*) * out->height));
  if (out->pixels == nullptr || out->rows == nullptr) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < out->height; ++y) {
    out->rows[y] = out->pixels + static_cast<std::size_t>(y) * out->width * bytes_per_pixel;
  }
  take_tile_count(png, info, out);
  png_read_image(png, out->rows);
  png_read_end(png, info);
  take_tile_count(png, info, out);
  std::free(out->rows);
  out->rows = nullptr;
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// libpng's own structures could not be made (no text), or one of its allocations failed.
PngError error_of(const ErrorText& error) {
  PngError result;
  result.text = error.text;
  result.no_memory = result.text.empty() || result.text.find("memory") != std::string::npos;
  return result;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> write_png(const SheetPicture& picture, PngError& error) {
  const bool nibbles = picture.palette.size() <= 16;
  const std::size_t stride = nibbles ? (picture.width + 1) / 2 : picture.width;
  std::vector<unsigned char> packed(stride * picture.height, 0);
  for (std::size_t y = 0; y < picture.height; ++y) {
    for (std::size_t x = 0; x < picture.width; ++x) {
      const unsigned index = picture.indexes[y * picture.width + x];
      if (!nibbles) {
        packed[y * stride + x] = static_cast<unsigned char>(index);
        continue;
      }
      packed[y * stride + x / 2] = static_cast<unsigned char>(
          packed[y * stride + x / 2] | (x % 2 == 0 ? (index & 0x0F) << 4 : index & 0x0F));
    }
  }
  std::vector<png_color> colours(picture.palette.size());
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = {picture.palette[i].red, picture.palette[i].green, picture.palette[i].blue};
  char count_text[32];
  if (picture.tile_count) std::snprintf(count_text, sizeof count_text, "%zu", *picture.tile_count);
  Sink sink;
  ErrorText error_text;
  const bool written = write_c(picture, packed.data(), stride, nibbles ? 4 : 8, colours.data(),
                               picture.tile_count ? count_text : nullptr, &sink, &error_text);
  std::optional<std::vector<std::uint8_t>> bytes;
  if (written) {
    bytes.emplace(sink.bytes, sink.bytes + sink.size);
  } else {
    error = error_of(error_text);
  }
  std::free(sink.bytes);
  return bytes;
}

bool is_png(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0;
}

std::optional<ReadPicture> read_png(std::span<const std::uint8_t> bytes, PngError& error) {
  if (!chunk_lengths_fit(bytes)) {
    error.text = "the file ends too soon";
    return std::nullopt;
  }
  const Source source{bytes.data(), bytes.size(), 0};
  ReadC read;
  ErrorText error_text;
  if (!read_c(&source, &read, &error_text)) {
    error = error_of(error_text);
    return std::nullopt;
  }
  ReadPicture picture;
  picture.width = read.width;
  picture.height = read.height;
  picture.indexed = read.indexed != 0;
  const std::size_t size = picture.width * picture.height * (picture.indexed ? 1 : 4);
  (picture.indexed ? picture.indexes : picture.rgba).assign(read.pixels, read.pixels + size);
  std::free(read.pixels);
  if (read.tile_count >= 0) picture.tile_count = static_cast<std::size_t>(read.tile_count);
  return picture;
}

}  // namespace genesis::picture
