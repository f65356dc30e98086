// The suite's codecs for JavaScript: node (20 and later) and browsers, in a page or a worker.
//
//   import createGenesis from './genesis.mjs';
//   const genesis = await createGenesis();
//   const { data, end } = genesis.decodeNemesis(image, 0x1000);
//
// All data is Uint8Array (Enigma words big-endian, as in files). Every failure throws an Error
// whose message is the text the programs print for it. The functions hold no `this`, so they can
// be taken off the object, and the module frees every byte it takes: callers free nothing.
import createGenesisWasm from './genesis-wasm.mjs';

const FORMATS = { kozinski: 0, kozinskiModuled: 1, enigma: 2, nemesis: 3, crackers: 4 };

export default async function createGenesis() {
  const wasm = await createGenesisWasm();

  function bytesOf(value, what) {
    if (value instanceof Uint8Array) return value;
    if (value instanceof ArrayBuffer) return new Uint8Array(value);
    throw new TypeError(`${what} must be a Uint8Array`);
  }

  function numberOf(value, what) {
    if (!Number.isInteger(value) || value < 0 || value > 0x7fffffff) {
      throw new RangeError(`${what} must be a whole number from 0 to 2147483647`);
    }
    return value;
  }

  // Copies the arguments in (Uint8Arrays, Uint32Arrays and strings to pointers; numbers as they
  // are), calls, frees what it copied, and returns the result or throws the module's message.
  function call(name, ...args) {
    const taken = [];
    try {
      const values = args.map((arg) => {
        if (typeof arg === 'number') return arg;
        if (typeof arg === 'string') {
          const size = wasm.lengthBytesUTF8(arg) + 1;
          const at = wasm._malloc(size);
          taken.push(at);
          wasm.stringToUTF8(arg, at, size);
          return at;
        }
        const bytes = new Uint8Array(arg.buffer, arg.byteOffset, arg.byteLength);
        const at = wasm._malloc(Math.max(bytes.length, 1));
        if (at === 0) throw new Error('There is not enough memory for the input.');
        taken.push(at);
        wasm.HEAPU8.set(bytes, at);
        return at;
      });
      let ok;
      try {
        ok = wasm[`_genesis_${name}`](...values);
      } catch (error) {
        throw new Error(`There is not enough memory for the work (${error.message}).`);
      }
      if (!ok) throw new Error(wasm.UTF8ToString(wasm._genesis_message()));
      const at = wasm._genesis_result_data();
      const numbersAt = wasm._genesis_result_numbers() >>> 2;
      return {
        data: wasm.HEAPU8.slice(at, at + wasm._genesis_result_size()),
        numbers: Array.from(wasm.HEAP32.subarray(numbersAt, numbersAt + wasm._genesis_result_count())),
        end: wasm._genesis_result_end(),
        width: wasm._genesis_result_width(),
        height: wasm._genesis_result_height(),
      };
    } finally {
      for (const at of taken) wasm._free(at);
      wasm._genesis_release();
    }
  }

  const decoder = (format) => (input, offset = 0) => {
    const image = bytesOf(input, 'input');
    const { data, end } = call('decode', format, image, image.length, numberOf(offset, 'offset'));
    return { data, end };
  };
  const encoder = (format) => (input) => {
    const data = bytesOf(input, 'data');
    return call('encode', format, data, data.length).data;
  };

  const api = {
    version: '2.0.0',
    decodeKozinski: decoder(FORMATS.kozinski),
    decodeKozinskiModuled: decoder(FORMATS.kozinskiModuled),
    decodeEnigma: decoder(FORMATS.enigma),
    decodeNemesis: decoder(FORMATS.nemesis),
    // The modules one by one: [{ data, loadLocation }], and the archive's end.
    decodeCrackers(input, offset = 0) {
      const image = bytesOf(input, 'input');
      const { data, numbers, end } = call('decode', FORMATS.crackers, image, image.length,
                                          numberOf(offset, 'offset'));
      const modules = [];
      for (let i = 0, at = 0; i < numbers.length; i += 2) {
        modules.push({ data: data.slice(at, at + numbers[i + 1]), loadLocation: numbers[i] });
        at += numbers[i + 1];
      }
      return { modules, end };
    },
    encodeKozinski: encoder(FORMATS.kozinski),
    encodeKozinskiModuled: encoder(FORMATS.kozinskiModuled),
    encodeEnigma: encoder(FORMATS.enigma),
    encodeNemesis: encoder(FORMATS.nemesis),
    // modules: [{ data, loadLocation }] (or Uint8Arrays, loaded at 0).
    encodeCrackers(modules) {
      if (!Array.isArray(modules)) throw new TypeError('modules must be an array');
      const parts = modules.map((m) => (m instanceof Uint8Array ? { data: m, loadLocation: 0 } : m));
      const sizes = new Uint32Array(parts.map((m) => bytesOf(m.data, 'a module').length));
      const locations = new Uint32Array(parts.map((m) => numberOf(m.loadLocation ?? 0, 'loadLocation')));
      const all = new Uint8Array(sizes.reduce((a, b) => a + b, 0));
      parts.reduce((at, m) => (all.set(m.data, at), at + m.data.length), 0);
      return call('encode_crackers', all, sizes, locations, parts.length).data;
    },
    // Every archive a scan of the image finds: [{ offset, end, tiles }].
    findNemesisArchives(input) {
      const image = bytesOf(input, 'image');
      const { numbers } = call('find_nemesis', image, image.length);
      const found = [];
      for (let i = 0; i < numbers.length; i += 3) {
        found.push({ offset: numbers[i], end: numbers[i + 1], tiles: numbers[i + 2] });
      }
      return found;
    },
    // Art as a sheet of colour indexes (one byte a pixel), TILEPNG's layout.
    drawArt(tiles, { width = 16, spriteWidth = 1, spriteHeight = 1 } = {}) {
      const art = bytesOf(tiles, 'tiles');
      const r = call('draw_art', art, art.length, numberOf(width, 'width'),
                     numberOf(spriteWidth, 'spriteWidth'), numberOf(spriteHeight, 'spriteHeight'));
      return { indexes: r.data, width: r.width, height: r.height };
    },
    // A plane map through art loaded from tile `firstTile` on, MAPPNG's rules: palette entries
    // (line x 16 + colour), one byte a pixel.
    drawMap(map, widthCells, tiles, { firstTile = 0 } = {}) {
      const words = bytesOf(map, 'map');
      const art = bytesOf(tiles, 'tiles');
      const r = call('draw_map', words, words.length, numberOf(widthCells, 'widthCells'), art,
                     art.length, numberOf(firstTile, 'firstTile'));
      return { entries: r.data, width: r.width, height: r.height, cells: r.numbers[0],
               missing: r.numbers[1], flipped: r.numbers[2] };
    },
    // A picture back into tiles, as TILEPNG reads one: `indexes` (one byte a pixel) or `rgba`
    // (four), matched exactly against `palette` (16 [r, g, b]).
    pictureToTiles({ width, height, indexes, rgba, palette, spriteWidth = 1, spriteHeight = 1,
                     tileCount = -1 }) {
      const pixels = bytesOf(indexes ?? rgba, 'indexes or rgba');
      const colours = new Uint8Array(48);
      (palette ?? []).slice(0, 16).forEach((c, i) => colours.set(c, 3 * i));
      return call('picture_tiles', pixels, pixels.length, numberOf(width, 'width'),
                  numberOf(height, 'height'),
                  indexes ? 1 : 0, colours, numberOf(spriteWidth, 'spriteWidth'),
                  numberOf(spriteHeight, 'spriteHeight'), tileCount ?? -1).data;
    },
    // A palette file's colours, [[r, g, b], ...], as the console shows them.
    readPalette(name, bytes) {
      const file = bytesOf(bytes, 'bytes');
      const { data, numbers } = call('read_palette', String(name), file, file.length);
      const colours = [];
      for (let i = 0; i + 2 < data.length; i += 3) colours.push([data[i], data[i + 1], data[i + 2]]);
      return { colours, reduced: numbers[0] };
    },
    // A palette file of the colours in the format its name says (.gpl, .pal, .act, else words).
    writePalette(name, colours) {
      const rgb = new Uint8Array(colours.length * 3);
      colours.forEach((c, i) => rgb.set(c, 3 * i));
      return call('write_palette', String(name), rgb, colours.length).data;
    },
    // ROMPUT in place: the image with `data` encoded over the archive at `offset`, checksum fixed.
    putBack(image, offset, format, data) {
      if (!(format in FORMATS)) throw new Error(`${format} is no format: give ${Object.keys(FORMATS).join(', ')}.`);
      const rom = bytesOf(image, 'image');
      const input = bytesOf(data, 'data');
      const r = call('put_back', FORMATS[format], rom, rom.length, numberOf(offset, 'offset'), input,
                     input.length);
      const [slot, size, oldChecksum, newChecksum] = r.numbers;
      return { image: r.data, slot, size, oldChecksum, newChecksum };
    },
  };
  return Object.freeze(api);
}
