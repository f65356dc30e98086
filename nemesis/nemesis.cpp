#include "genesis/nemesis.h"

#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "genesis_core_internal.h"

namespace genesis {

Status start_archive(NemesisState& state, std::span<const std::uint8_t> image,
                     std::int32_t start) noexcept {
  state.image = image;
  state.write_pos = 0;
  state.dictionary->fill(EMPTY_ENTRY);
  InputReader input(image, start);
  const unsigned header = input.take_be16();
  if (input.ran_outside()) {
    state.outside_position = input.outside_position();
    return Status::outside_input;
  }
  state.xor_mode = (header & 0x8000) != 0 ? 1 : 0;
  state.tiles_left = static_cast<std::int32_t>(header & 0x7FFF);
  state.read_pos = static_cast<std::int32_t>(input.position());
  return Status::finished;
}

Status build_dictionary(NemesisState& state) noexcept {
  NemesisDictionary& dictionary = *state.dictionary;
  InputReader input(state.image, state.read_pos);
  auto stop = [&](Status result) {
    state.read_pos = static_cast<std::int32_t>(input.position());
    return result;
  };
  int write_value = -1;  // unset until the first marker byte
  for (;;) {
    const unsigned x = input.take();
    if (input.ran_outside()) {
      state.outside_position = input.outside_position();
      return stop(Status::outside_input);
    }
    if (x == 0xFF) return stop(Status::finished);
    unsigned length_byte = x;
    if ((x & 0x80) != 0) {
      write_value = static_cast<int>(x & 0x0F);
      length_byte = input.take();
    }
    const unsigned code = input.take();
    if (input.ran_outside()) {
      state.outside_position = input.outside_position();
      return stop(Status::outside_input);
    }
    const unsigned packet_size = length_byte & 0x0F;
    const unsigned write_count_field = length_byte & 0xF0;  // in place, bits 4-7
    if (state.force == 0) {
      if (write_value < 0) return stop(Status::no_write_value);
      if (write_count_field > 0x70) return stop(Status::bad_write_count);
      if (packet_size == 0) return stop(Status::packet_size_zero);
      if (packet_size > 8) return stop(Status::packet_size_over_8);
      if (((0xFFu << packet_size) & code) != 0) return stop(Status::code_too_wide);
    }
    if (write_value < 0) write_value = 15;
    const auto entry = static_cast<std::uint16_t>(packet_size << 8 | write_count_field |
                                                  static_cast<unsigned>(write_value));

    // Every 8-bit index whose first packet_size bits are the code.
    unsigned first = 0;
    unsigned fill = 1;
    if (packet_size <= 8) {
      first = (code << (8 - packet_size)) & 0xFF;
      fill = 1u << (8 - packet_size);
    } else {
      first = code >> (packet_size - 8);
    }
    for (unsigned i = 0; i < fill; ++i) {
      if (dictionary[first + i] != EMPTY_ENTRY) return stop(Status::entry_taken);
      dictionary[first + i] = entry;
    }
  }
}

namespace {

// The fast loop reads the stream through a table on its next 13 bits: each entry holds every code
// those bits settle, one or two (bits 0-3 the first code's nibble, 4-7 its run; 8-11 and 12-15 the
// second's, run 0 when there is none), and the bits they take (16-19; 0 when the bits settle no
// code the fast loop may take, and the checked loop goes on from there).
constexpr int TABLE_BITS = 13;
using FastTable = std::array<std::uint32_t, 1u << TABLE_BITS>;
// Archives of fewer tiles are decoded by the checked loop alone: the table costs more than it
// saves.
constexpr std::int32_t FAST_TABLE_TILES = 128;

struct SettledCode {
  unsigned nibble = 0, run = 0, length = 0;  // length 0: not settled
};

// The code that the `available` bits at the low end of `bits` settle, if they settle one: an escape
// (six 1 bits) needs all 13 of its bits; a code found in the dictionary must be no longer than
// the bits, must not be an escape's prefix, and must be one the format allows (1 to 8 bits, a run
// of 1 to 8).
SettledCode settled_code(const NemesisDictionary& dictionary, unsigned bits, int available) {
  if (available >= 6 && (bits >> (available - 6)) == 0x3F) {
    if (available < 13) return {};
    const unsigned escape = bits >> (available - 13);
    return {escape & 0x0F, ((escape >> 4) & 7) + 1, 13};
  }
  if (available < 6 && bits == (1u << available) - 1) return {};  // perhaps an escape
  const unsigned prefix = available >= 8 ? bits >> (available - 8) : bits << (8 - available);
  const unsigned entry = dictionary[prefix];
  if (entry == EMPTY_ENTRY) return {};
  const unsigned length = (entry >> 8) & 0x0F;
  const unsigned run = ((entry >> 4) & 0x0F) + 1;
  if (length == 0 || length > 8 || run > 8 || static_cast<int>(length) > available) return {};
  return {entry & 0x0F, run, length};
}

void build_fast_table(const NemesisDictionary& dictionary, FastTable& table) {
  for (unsigned bits = 0; bits < table.size(); ++bits) {
    const SettledCode first = settled_code(dictionary, bits, TABLE_BITS);
    if (first.length == 0) {
      table[bits] = 0;
      continue;
    }
    const int rest = TABLE_BITS - static_cast<int>(first.length);
    const SettledCode second = settled_code(dictionary, bits & ((1u << rest) - 1), rest);
    table[bits] = first.nibble | first.run << 4 | second.nibble << 8 | second.run << 12 |
                  (first.length + second.length) << 16;
  }
}

// Where the fast loop leaves off: the nibbles and stream bits it decoded, and the rows it stored
// XORed (in XOR mode), after which the checked loop's XOR pass goes on.
struct FastProgress {
  std::size_t nibbles = 0;
  std::int64_t bit = 0;
  std::size_t xored_rows = 0;
};

// Packs rows of 8 nibbles, one to a byte in `nibbles`, into 4 bytes each at `out`, the first in the
// high half of the first byte; in XOR mode each XORed with the row stored before it, `previous`
// (`keep` all ones; else zero). Two rows at a time: 16 nibbles are 8 pairs in 16-bit lanes, each
// lane made one byte.
void pack_rows(const std::uint8_t* nibbles, std::size_t rows, std::uint8_t* out,
               std::uint32_t& previous, std::uint32_t keep) {
  using Lanes [[gnu::vector_size(16)]] = std::uint16_t;
  using Bytes8 [[gnu::vector_size(8)]] = std::uint8_t;
  const std::uint64_t keep_both = keep * 0x100000001ull;
  std::uint64_t before = previous * 0x100000001ull;  // the previous row, for both rows
  std::size_t row = 0;
  for (; row + 2 <= rows; row += 2) {
    Lanes pairs;  // nibble 2k in the low byte of lane k, on a little-endian machine
    std::memcpy(&pairs, nibbles + 8 * row, 16);
    if constexpr (std::endian::native == std::endian::big) pairs = pairs >> 8 | pairs << 8;
    const Bytes8 packed = __builtin_convertvector((pairs & 0x0F) << 4 | pairs >> 8, Bytes8);
    std::uint64_t two;  // the first row in the low half, in memory order
    std::memcpy(&two, &packed, 8);
    if constexpr (std::endian::native == std::endian::big) two = two >> 32 | two << 32;
    two ^= ((two << 32) & keep_both) ^ before;  // in XOR mode, each row with the one before it
    before = (two >> 32) * 0x100000001ull & keep_both;
    if constexpr (std::endian::native == std::endian::big) two = two >> 32 | two << 32;
    std::memcpy(out + 4 * row, &two, 8);
  }
  previous = static_cast<std::uint32_t>(before);
  for (; row < rows; ++row) {
    std::uint32_t bytes = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const unsigned byte =
          static_cast<unsigned>(nibbles[8 * row + 2 * i] << 4 | nibbles[8 * row + 2 * i + 1]);
      bytes |= static_cast<std::uint32_t>(byte)
               << (std::endian::native == std::endian::little ? 8 * i : 24 - 8 * i);
    }
    bytes ^= previous;
    previous = bytes & keep;
    std::memcpy(out + 4 * row, &bytes, 4);
  }
}

// Decodes codes while the stream bytes it loads lie in the image and the archive has room for the
// nibbles of another refill's look-ups. The stream bits stand in a 64-bit register refilled from
// the image once for up to four look-ups (each takes at most 13 bits), so a look-up waits only for
// the one before it. Each code's run is one 8-byte store of its nibble, one to a byte, into a block
// that is packed into rows (and XORed) as it fills.
FastProgress decode_fast(const FastTable& table, std::span<const std::uint8_t> image,
                         std::int64_t stream_start, std::uint8_t* out, std::size_t nibbles,
                         bool xor_mode) {
  FastProgress progress;
  constexpr int LOOKUPS = 4;                  // per refill, which leaves at least 56 bits
  constexpr std::size_t BLOCK = 2048;         // nibbles packed at a time
  constexpr std::size_t REFILL_NIBBLES = 64;  // the most one refill's look-ups make
  const auto size = static_cast<std::int64_t>(image.size());
  if (stream_start < 0 || stream_start + 8 > size || nibbles < BLOCK + REFILL_NIBBLES)
    return progress;
  const std::int64_t last_load = size - 8;
  const std::size_t last_start = nibbles - REFILL_NIBBLES;  // nibbles done before a refill
  const std::uint32_t keep = xor_mode ? 0xFFFFFFFFu : 0;
  std::uint32_t previous = 0;  // the row stored last, in XOR mode
  std::uint8_t block[BLOCK + REFILL_NIBBLES + 8];
  std::size_t at = 0;      // nibbles in the block
  std::size_t packed = 0;  // nibbles packed into the output before the block
  // The stream bits in a register; `next` is the image byte after the held ones.
  BitRegister stream_bits;
  stream_bits.next = stream_start;
  std::uint64_t& bits = stream_bits.bits;
  int& held = stream_bits.held;
  const std::int64_t& next = stream_bits.next;
  while (next <= last_load && packed + at <= last_start) {
    stream_bits.refill(image.data());
    for (int lookup = 0; lookup < LOOKUPS; ++lookup) {
      const std::uint32_t entry = table[bits >> (64 - TABLE_BITS)];
      const int used = static_cast<int>(entry >> 16);
      if (used == 0) goto settled;
      bits <<= used;
      held -= used;
      const std::uint64_t first = (entry & 0x0F) * 0x0101010101010101ull;
      const std::uint64_t second = ((entry >> 8) & 0x0F) * 0x0101010101010101ull;
      std::memcpy(block + at, &first, 8);
      at += (entry >> 4) & 0x0F;
      std::memcpy(block + at, &second, 8);
      at += (entry >> 12) & 0x0F;
    }
    if (at >= BLOCK) {
      pack_rows(block, BLOCK / 8, out + packed / 2, previous, keep);
      packed += BLOCK;
      at -= BLOCK;
      std::memcpy(block, block + BLOCK, at);
    }
  }
settled:
  // The whole rows of the block packed; the nibbles of the row begun stored in pairs, for the
  // checked loop to go on from.
  const std::size_t rows = at / 8;
  pack_rows(block, rows, out + packed / 2, previous, keep);
  for (std::size_t i = 8 * rows; i < at; i += 2) {
    const unsigned low = i + 1 < at ? block[i + 1] : 0;
    out[(packed + i) / 2] = static_cast<std::uint8_t>(static_cast<unsigned>(block[i]) << 4 | low);
  }
  progress.nibbles = packed + at;
  progress.bit = 8 * (next - stream_start) - held;
  progress.xored_rows = xor_mode ? progress.nibbles / 8 : 0;
  return progress;
}

}  // namespace

namespace {

// Puts a code's run of `run` nibbles into the stream of nibbles at nibble `at` (two to a byte, the
// first in the high half): a byte whose low half it starts in is completed, and the rest is one
// store of the nibble repeated, which may write ahead of the run (the next code overwrites that)
// but never past the area of `area` bytes: near its end the run is stored byte by byte.
void put_run(std::uint8_t* out, std::size_t area, std::size_t at, unsigned nibble,
             std::size_t run) {
  std::size_t byte = at / 2;
  if (at % 2 != 0) {
    out[byte] = static_cast<std::uint8_t>((out[byte] & 0xF0) | nibble);
    ++byte;
    --run;
  }
  const auto pair = static_cast<std::uint8_t>(nibble * 0x11);
  if (byte + 8 <= area) {
    const std::uint64_t repeated = pair * 0x0101010101010101ull;
    std::memcpy(out + byte, &repeated, 8);  // a run is at most 16 nibbles: 8 bytes
  } else {
    for (std::size_t k = 0; k < (run + 1) / 2; ++k) out[byte + k] = pair;
  }
}

// XOR mode: each row of 4 bytes after the first XORed with the row output before it, from row
// `from_row` (the rows before it, which the fast loop stored, are so already) up to byte `end`.
void apply_xor(std::uint8_t* out, std::size_t from_row, std::size_t end) {
  std::uint32_t previous = 0;
  if (from_row > 0) std::memcpy(&previous, out + 4 * (from_row - 1), 4);
  for (std::size_t row = 4 * from_row; row < end; row += 4) {
    std::uint32_t current;
    std::memcpy(&current, out + row, 4);
    current ^= previous;
    std::memcpy(out + row, &current, 4);
    previous = current;
  }
}

// The rows the fast loop stored XORed, back as decoded: each XORed with the one stored before it.
void undo_xor(std::uint8_t* out, std::size_t xored_rows) {
  for (std::size_t row = xored_rows; row-- > 1;) {
    for (std::size_t k = 0; k < 4; ++k) out[4 * row + k] ^= out[4 * row - 4 + k];
  }
}

}  // namespace

Status decode_tiles(NemesisState& state) noexcept {
  // The format reads the stream through a 16-bit window: two bytes at the start, one more each
  // time 8 or fewer bits are left unread after a code, and one ahead of an escape met with fewer
  // than 15 unread. After every code 9 to 16 bits are unread, so once codes of T bits in all have
  // been consumed the window has taken exactly ceil((T + 9) / 8) bytes: that is the archive's end.
  // The decoder therefore reads the stream as a bit cursor and works the archive end out from T.
  // A code uses bits up to T, so the archive runs outside the image exactly when T passes the bits
  // the image holds; the look-ahead past T is not an error.
  const std::int64_t stream_start = state.read_pos;
  MsbBitStream stream(state.image, stream_start);
  const std::int64_t bits_in_image = stream.bits_in_image();
  std::int64_t bit = 0;  // T, the stream bits consumed by codes
  std::int32_t tiles_done = 0;
  const std::int32_t tiles = state.tiles_left;
  std::size_t write_pos = 0;
  std::uint8_t* out = state.output.data();
  FastProgress fast;
  auto finish = [&](Status result) {
    state.read_pos = static_cast<std::int32_t>(stream_start + (bit + 9 + 7) / 8);
    state.write_pos = static_cast<std::int32_t>(write_pos);
    state.tiles_left = tiles - tiles_done;
    return result;
  };
  // A failed archive's output is left as decoded, before any XOR.
  auto fail = [&](Status result) {
    undo_xor(out, fast.xored_rows);
    return finish(result);
  };
  if (tiles <= 0) return finish(Status::finished);
  if (state.output.size() < static_cast<std::size_t>(tiles) * 32) return Status::output_full;

  const NemesisDictionary& dictionary = *state.dictionary;
  const bool force = state.force != 0;
  const std::size_t nibbles = static_cast<std::size_t>(tiles) * 64;
  if (!force && tiles >= FAST_TABLE_TILES) {
    // The table is 32 KiB: on the heap, and when it can't be had the checked loop does it all.
    std::unique_ptr<FastTable> table(new (std::nothrow) FastTable);
    if (table) {
      build_fast_table(dictionary, *table);
      fast = decode_fast(*table, state.image, stream_start, out, nibbles, state.xor_mode != 0);
      bit = fast.bit;
    }
  }

  // The checked loop: one code a look-up, its run put into the stream of nibbles at once (see
  // put_run). Whatever remains of a run after the last tile is dropped.
  const std::size_t area = state.output.size();
  std::size_t at = fast.nibbles;  // nibbles written
  while (at < nibbles) {
    const std::uint32_t ahead = stream.peek32(bit);
    const unsigned prefix = ahead >> 24;
    unsigned nibble = 0;
    std::size_t run = 0;
    if (prefix < 0xFC) {
      const unsigned entry = dictionary[prefix];
      if (entry == EMPTY_ENTRY && !force) {
        write_pos = at / 2;
        tiles_done = static_cast<std::int32_t>(at / 64);
        // A look made of bytes past the end of the image is no code at all.
        if (bit + 8 > bits_in_image) {
          state.outside_position = static_cast<std::int64_t>(state.image.size());
          return fail(Status::outside_input);
        }
        return fail(Status::empty_entry_met);
      }
      bit += (entry >> 8) & 0x0F;
      run = ((entry >> 4) & 0x0F) + 1;
      nibble = entry & 0x0F;
    } else {
      // Escape: six 1 bits, 3 bits of run length minus 1, 4 bits of nibble.
      const unsigned escape = (ahead >> 19) & 0x7F;
      run = (escape >> 4) + 1;
      nibble = escape & 0x0F;
      bit += 13;
    }
    if (bit > bits_in_image) {
      write_pos = at / 2;
      tiles_done = static_cast<std::int32_t>(at / 64);
      state.outside_position = static_cast<std::int64_t>(state.image.size());
      return fail(Status::outside_input);
    }
    if (run > nibbles - at) run = nibbles - at;
    put_run(out, area, at, nibble, run);
    at += run;
  }
  write_pos = nibbles / 2;
  tiles_done = tiles;

  if (state.xor_mode != 0) apply_xor(out, fast.xored_rows, write_pos);
  return finish(Status::finished);
}

NemesisResult decode_nemesis(std::span<const std::uint8_t> image, std::int32_t start,
                             std::span<std::uint8_t> output, bool force) noexcept {
  NemesisDictionary dictionary;
  NemesisState state;
  state.dictionary = &dictionary;
  state.force = force ? 1 : 0;
  state.output = output;
  NemesisResult result;
  auto finish = [&](Status status) {
    result.status = status;
    result.end_position = state.read_pos;
    result.decoded_length = state.write_pos;
    if (status == Status::outside_input)
      result.error_position = static_cast<std::int32_t>(state.outside_position);
    return result;
  };
  Status status = start_archive(state, image, start);
  if (status != Status::finished) return finish(status);
  result.tile_count = state.tiles_left;
  result.xor_mode = state.xor_mode != 0;
  if (output.size() < static_cast<std::size_t>(state.tiles_left) * 32)
    return finish(Status::output_full);
  status = build_dictionary(state);
  if (status != Status::finished) return finish(status);
  return finish(decode_tiles(state));
}

}  // namespace genesis
