// What the module's and the page's tests share: the built module, the native programs to hold it
// against, generated data, and reading PNG files as indexes.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { decode as decodePng } from 'fast-png';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const WEB_BUILD = process.env.GENESIS_WEB_BUILD ?? join(ROOT, 'build-web');
export const TOOLS = process.env.GENESIS_TOOLS ?? join(ROOT, 'build/bin');
export const SAMPLE = join(ROOT, 'sample');

export async function loadGenesis() {
  const { default: createGenesis } = await import(join(WEB_BUILD, 'genesis.mjs'));
  return createGenesis();
}

// A folder for one test's files, removed afterwards.
export function workFolder(t) {
  const dir = mkdtempSync(join(tmpdir(), 'genesis-web-'));
  t.after(() => rmSync(dir, { recursive: true, force: true }));
  return {
    dir,
    path: (name) => join(dir, name),
    write: (name, bytes) => writeFileSync(join(dir, name), bytes),
    read: (name) => new Uint8Array(readFileSync(join(dir, name))),
  };
}

// Runs a native program in `dir`; its output and exit status.
export function program(name, args, dir) {
  try {
    return { status: 0, out: execFileSync(join(TOOLS, name), args, { cwd: dir, encoding: 'latin1' }) };
  } catch (error) {
    return { status: error.status, out: error.stdout };
  }
}

// Deterministic bytes: art of few colours in runs, or words of a plane map.
export function generated(seed, size, kind = 'art') {
  let x = seed >>> 0 || 1;
  const next = () => ((x ^= x << 13), (x ^= x >>> 17), (x ^= x << 5), x >>> 0);
  const out = new Uint8Array(size);
  let colour = 0;
  for (let i = 0; i < size; i++) {
    if (kind === 'map') {
      out[i] = i % 2 === 0 ? (next() % 3 === 0 ? 0x20 : 0) | (next() % 2) : next() % 24;
    } else if (kind === 'noise') {
      out[i] = next() & 0xff;
    } else {
      if (next() % 5 === 0) colour = next() % 6;
      out[i] = (colour << 4) | (next() % 7 === 0 ? next() % 6 : colour);
    }
  }
  return out;
}

// A PNG file's colour indexes, one byte a pixel, unpacked from any bit depth.
export function pngIndexes(bytes) {
  const png = decodePng(bytes);
  const { width, height, depth } = png;
  const stride = Math.ceil((width * depth) / 8);
  const indexes = new Uint8Array(width * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const bit = x * depth;
      indexes[y * width + x] = (png.data[y * stride + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
    }
  }
  return { width, height, indexes, palette: png.palette, text: png.text };
}
