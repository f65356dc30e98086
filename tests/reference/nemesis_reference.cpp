// The Nemesis tile decoder as it stood before its fast path was rewritten: one code a look-up,
// the XOR pass after the run. Kept for the tests, which compare the library's decoder with it.
#include <cstring>

#include "genesis_core_internal.h"
#include "reference/reference.h"

namespace genesis::reference {

Status decode_tiles(NemesisState& state) {
  // The format reads the stream through a 16-bit window: two bytes at the start, one more each
  // time 8 or fewer bits are left unread after a code, and one ahead of an escape met with fewer
  // than 15 unread. After every code 9 to 16 bits are unread, so once codes of T bits in all have
  // been consumed the window has taken exactly ceil((T + 9) / 8) bytes: that is the archive's end.
  // The decoder therefore reads the stream as a bit cursor, one 32-bit look per code, and works
  // the archive end out from T. A code uses bits up to T, so the archive runs outside the image
  // exactly when T passes the bits the image holds; the look-ahead past T is not an error.
  const std::int64_t stream_start = state.read_pos;
  MsbBitStream stream(state.image, stream_start);
  const std::int64_t bits_in_image = stream.bits_in_image();
  std::int64_t bit = 0;  // T, the stream bits consumed by codes
  std::int32_t tiles_done = 0;
  const std::int32_t tiles = state.tiles_left;
  std::size_t write_pos = 0;
  auto finish = [&](Status result) {
    state.read_pos = static_cast<std::int32_t>(stream_start + (bit + 9 + 7) / 8);
    state.write_pos = static_cast<std::int32_t>(write_pos);
    state.tiles_left = tiles - tiles_done;
    return result;
  };
  if (tiles <= 0) return finish(Status::finished);
  if (state.output.size() < static_cast<std::size_t>(tiles) * 32) return Status::output_full;

  // The tiles are one stream of nibbles, two to a byte, the first in the high half. A code's run
  // goes into it at once: a byte whose low half it starts in is completed, and the rest is one
  // store of the nibble repeated, which may write ahead of the run (the next code overwrites that)
  // but never past the area: near its end the run is stored byte by byte. Whatever remains of a
  // run after the last tile is dropped.
  const NemesisDictionary& dictionary = *state.dictionary;
  const bool force = state.force != 0;
  std::uint8_t* out = state.output.data();
  const std::size_t area = state.output.size();
  const std::size_t nibbles = static_cast<std::size_t>(tiles) * 64;
  std::size_t at = 0;  // nibbles written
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
          return finish(Status::outside_input);
        }
        return finish(Status::empty_entry_met);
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
      return finish(Status::outside_input);
    }
    if (run > nibbles - at) run = nibbles - at;

    std::size_t byte = at / 2;
    at += run;
    if ((at - run) % 2 != 0) {
      out[byte] = static_cast<std::uint8_t>((out[byte] & 0xF0) | nibble);
      ++byte;
      --run;
    }
    const std::uint8_t pair = static_cast<std::uint8_t>(nibble * 0x11);
    if (byte + 8 <= area) {
      const std::uint64_t repeated = pair * 0x0101010101010101ull;
      std::memcpy(out + byte, &repeated, 8);  // a run is at most 16 nibbles: 8 bytes
    } else {
      for (std::size_t k = 0; k < (run + 1) / 2; ++k) out[byte + k] = pair;
    }
  }
  write_pos = nibbles / 2;
  tiles_done = tiles;

  // XOR mode: each row of 4 bytes after the first is XORed with the row output before it.
  if (state.xor_mode != 0) {
    std::uint32_t previous = 0;
    for (std::size_t row = 0; row < write_pos; row += 4) {
      std::uint32_t current;
      std::memcpy(&current, out + row, 4);
      current ^= previous;
      std::memcpy(out + row, &current, 4);
      previous = current;
    }
  }
  return finish(Status::finished);
}

}  // namespace genesis::reference
