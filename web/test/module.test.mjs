// The WebAssembly module against the native programs: the same bytes, the same ends, and errors
// for damaged input. Needs `cmake --workflow --preset web` and the native programs in build/bin.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import test from 'node:test';
import { SAMPLE, generated, loadGenesis, pngIndexes, program, workFolder } from './common.mjs';

const genesis = await loadGenesis();

// Where a native decoder's report says the archive ends.
function nativeEnd(report) {
  const found = /Location (?:in file|of archive):\t+0x[0-9A-F]+ - 0x([0-9A-F]+)/.exec(report);
  assert.ok(found, report);
  return parseInt(found[1], 16);
}
const sample = new Uint8Array(readFileSync(join(SAMPLE, 'sample.bin')));

// Each format: its native encoder and decoder, the module's decoder, and data it holds.
const FORMATS = [
  { name: 'kozinski', pack: ['KOZPACK'], unpack: 'TAMBRIX', decode: 'decodeKozinski', encode: 'encodeKozinski', kind: 'art' },
  { name: 'kozinskiModuled', pack: ['KOZPACK', '-m'], unpack: 'KOZMOD', decode: 'decodeKozinskiModuled', encode: 'encodeKozinskiModuled', kind: 'art' },
  { name: 'enigma', pack: ['ENIPACK'], unpack: 'QUIRNOL', decode: 'decodeEnigma', encode: 'encodeEnigma', kind: 'map' },
  { name: 'nemesis', pack: ['NEMPACK'], unpack: 'GORVELT', decode: 'decodeNemesis', encode: 'encodeNemesis', kind: 'art' },
];

test('every decoder gives the native decoder\'s bytes and ends where the archive does', (t) => {
  const work = workFolder(t);
  for (const f of FORMATS) {
    for (const [seed, size] of [[1, 32], [2, 4096], [3, 24576]]) {
      const data = generated(seed, size, f.kind);
      work.write('data.bin', data);
      const [packer, ...options] = f.pack;
      assert.equal(program(packer, ['data.bin', 'archive.bin', ...options], work.dir).status, 0);
      const archive = work.read('archive.bin');
      // The archive inside noise, at an odd offset: the end is the archive's last byte + 1.
      const image = new Uint8Array([...generated(seed, 333, 'noise'), ...archive, ...generated(seed + 1, 64, 'noise')]);
      work.write('image.bin', image);
      const native = program(f.unpack, ['image.bin', 'native.bin', '14D'], work.dir);
      assert.equal(native.status, 0);
      const { data: decoded, end } = genesis[f.decode](image, 333);
      const what = `${f.name}, ${size} bytes`;
      assert.deepEqual(decoded, work.read('native.bin'), what);
      assert.deepEqual(decoded, data, what);
      assert.equal(end, nativeEnd(native.out), what);
      // The encoders write what the native programs write, byte for byte.
      assert.deepEqual(genesis[f.encode](data), archive, what);
    }
  }
});

test('Crackers: modules with their load locations, as PILMARO decodes them', (t) => {
  const work = workFolder(t);
  const modules = [generated(7, 4096), generated(8, 640)];
  modules.forEach((m, i) => work.write(`m${i}.bin`, m));
  assert.equal(program('CRACKPACK', ['archive.bin', 'm0.bin', 'A000', 'm1.bin', '1200'], work.dir).status, 0);
  const archive = work.read('archive.bin');
  const image = new Uint8Array([...generated(9, 100, 'noise'), ...archive]);
  work.write('image.bin', image);
  const native = program('PILMARO', ['image.bin', 'native.bin', '64'], work.dir);
  assert.equal(native.status, 0);
  const decoded = genesis.decodeCrackers(image, 100);
  assert.deepEqual(decoded.modules.map((m) => m.loadLocation), [0xa000, 0x1200]);
  assert.deepEqual(decoded.modules.map((m) => m.data), modules);
  assert.equal(decoded.end, nativeEnd(native.out));
  // PILMARO writes each module to a file named by its load location.
  assert.deepEqual(work.read('native - 0xA000.bin').subarray(0, 4096), modules[0]);
  assert.deepEqual(work.read('native - 0x1200.bin').subarray(0, 640), modules[1]);
  assert.deepEqual(genesis.encodeCrackers([{ data: modules[0], loadLocation: 0xa000 }, { data: modules[1], loadLocation: 0x1200 }]), archive);
});

test('the scan finds what BRATHUSK finds, planted archives included', (t) => {
  const work = workFolder(t);
  const image = new Uint8Array(0x8000);
  image.set(sample.subarray(0, 0x4000));
  const planted = [[0x5000, generated(11, 32 * 40)], [0x6802, generated(12, 32 * 9)]];
  for (const [offset, tiles] of planted) image.set(genesis.encodeNemesis(tiles), offset);
  work.write('rom.bin', image);
  assert.equal(program('BRATHUSK', ['rom.bin', '-n'], work.dir).status, 0);
  const found = genesis.findNemesisArchives(image);
  const offsets = found.map((a) => a.offset);
  for (const [offset, tiles] of planted) {
    assert.ok(offsets.includes(offset), `the archive at 0x${offset.toString(16)}`);
    const name = `rom/${offset.toString(16).toUpperCase().padStart(8, '0')}.smd`;
    assert.deepEqual(work.read(name), tiles);
    assert.equal(found.find((a) => a.offset === offset).tiles, tiles.length / 32);
  }
  for (const a of found) {
    const name = `rom/${a.offset.toString(16).toUpperCase().padStart(8, '0')}.smd`;
    assert.deepEqual(genesis.decodeNemesis(image, a.offset).data, work.read(name));
    assert.equal(genesis.decodeNemesis(image, a.offset).end, a.end);
  }
});

test('damaged input throws an Error with the clear text', () => {
  const cases = [
    [() => genesis.decodeNemesis(sample.subarray(0, 0x1010), 0x1000), /^The archive at 0x1000 does not decode as nemesis: it runs outside the image\.$/],
    [() => genesis.decodeKozinski(new Uint8Array([0x00, 0x00, 0xff, 0xff, 0x00]), 0), /does not decode as kozinski/],
    [() => genesis.decodeEnigma(new Uint8Array(3), 0), /does not decode as enigma/],
    [() => genesis.decodeCrackers(new Uint8Array([0, 1, 0xff]), 0), /does not decode as crackers/],
    [() => genesis.decodeKozinskiModuled(new Uint8Array([0, 0]), 0), /does not decode as kozinski-moduled/],
    [() => genesis.decodeNemesis(sample, sample.length + 5), /past the end of the image/],
    [() => genesis.encodeNemesis(new Uint8Array(33)), /^The data can't be encoded as nemesis: it is not a whole number of 32-byte tiles \(at least one\)\.$/],
    [() => genesis.encodeEnigma(new Uint8Array(3)), /not a whole number of 16-bit words/],
    [() => genesis.drawArt(new Uint8Array(31)), /not a whole number of 32-byte tiles/],
    [() => genesis.decodeNemesis('not bytes', 0), /must be a Uint8Array/],
    [() => genesis.pictureToTiles({ width: 8, height: 8, indexes: new Uint8Array(64).fill(16), palette: [] }), /^The pixel at \(0, 0\) has the colour index 16: tiles have colours 0 to 15\.$/],
    [() => genesis.pictureToTiles({ width: 8, height: 8, rgba: new Uint8Array(64), palette: [] }), /^The picture's pixels are 64 bytes, not 8 x 8 x 4\.$/],
  ];
  for (const [call, message] of cases) assert.throws(call, (e) => e instanceof Error && message.test(e.message), String(call));
});

test('the functions work taken off the object, and memory does not grow with use', () => {
  const { decodeNemesis, encodeKozinski, decodeKozinski } = genesis;
  const first = decodeNemesis(sample, 0x1000);
  assert.equal(first.data.length, 512);
  const before = process.memoryUsage().arrayBuffers;
  for (let i = 0; i < 300; i++) {
    decodeKozinski(encodeKozinski(first.data), 0);
    try { decodeNemesis(sample.subarray(0, 0x1010), 0x1000); } catch { /* freed all the same */ }
  }
  assert.ok(process.memoryUsage().arrayBuffers - before < 16 << 20);
  assert.ok(Object.isFrozen(genesis));
});

test('art and maps are drawn as TILEPNG and MAPPNG draw them', (t) => {
  const work = workFolder(t);
  const ring = genesis.decodeNemesis(sample, 0x1000).data;
  work.write('ring.bin', ring);
  assert.equal(program('TILEPNG', ['ring.bin', 'ring.png', '-w', '4', '-s', '4x4'], work.dir).status, 0);
  const native = pngIndexes(work.read('ring.png'));
  const drawn = genesis.drawArt(ring, { width: 4, spriteWidth: 4, spriteHeight: 4 });
  assert.deepEqual([drawn.width, drawn.height], [native.width, native.height]);
  assert.deepEqual(drawn.indexes, native.indexes);

  const map = genesis.decodeEnigma(new Uint8Array(readFileSync(join(SAMPLE, 'title.eni'))), 0).data;
  const art = genesis.decodeNemesis(new Uint8Array(readFileSync(join(SAMPLE, 'title.nem'))), 0).data;
  work.write('map.bin', map);
  work.write('art.bin', art);
  assert.equal(program('MAPPNG', ['map.bin', 'map.png', '-w', '40', '-a', 'art.bin'], work.dir).status, 0);
  const nativeMap = pngIndexes(work.read('map.png'));
  const drawnMap = genesis.drawMap(map, 40, art);
  assert.deepEqual(drawnMap.entries, nativeMap.indexes);
  // Back: the indexes give the tiles, RGBA matched exactly against the palette too.
  assert.deepEqual(genesis.pictureToTiles({ ...drawn, spriteWidth: 4, spriteHeight: 4 }), ring);
  const grey = Array.from({ length: 16 }, (_, i) => [i * 17, i * 17, i * 17]);
  const rgba = new Uint8Array(drawn.indexes.length * 4);
  drawn.indexes.forEach((v, i) => rgba.set([v * 17, v * 17, v * 17, v ? 255 : 0], 4 * i));
  assert.deepEqual(genesis.pictureToTiles({ width: drawn.width, height: drawn.height, rgba, palette: grey, spriteWidth: 4, spriteHeight: 4 }), ring);
});

test('palettes: read and written in the painters\' formats as TILEPNG does', () => {
  const pal = new Uint8Array(readFileSync(join(SAMPLE, 'sample.pal')));
  const { colours } = genesis.readPalette('sample.pal', pal);
  assert.equal(colours.length, pal.length / 2);
  for (const name of ['x.gpl', 'x.pal', 'x.act', 'x.bin']) {
    const again = genesis.readPalette(name, genesis.writePalette(name, colours.slice(0, 16)));
    assert.deepEqual(again.colours.slice(0, 16), colours.slice(0, 16), name);
  }
});

test('putting back gives ROMPUT\'s image, byte for byte', (t) => {
  const work = workFolder(t);
  const ring = genesis.decodeNemesis(sample, 0x1000).data;
  const edited = ring.map((b, i) => (i % 7 === 0 ? 0 : b));
  work.write('sample.bin', sample);
  work.write('edited.bin', edited);
  assert.equal(program('ROMPUT', ['sample.bin', 'edited.bin', '1000', 'nemesis', '-o', 'new.bin'], work.dir).status, 0);
  const put = genesis.putBack(sample, 0x1000, 'nemesis', edited);
  assert.deepEqual(put.image, work.read('new.bin'));
  assert.deepEqual(genesis.decodeNemesis(put.image, 0x1000).data, edited);
  assert.throws(() => genesis.putBack(sample, 0x1000, 'nemesis', generated(5, 32 * 16, 'noise')), /more than its slot of 230 bytes at 0x1000: nothing was written/);
});
