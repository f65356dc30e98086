// Decoding speed of an archive file in the WebAssembly module, in node, beside the native
// build-bench/bench/decode_speed (the same output: format, decoded bytes, best MB/s over a second):
//   node web/bench/decode_speed.mjs FORMAT FILE
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { WEB_BUILD } from '../test/common.mjs';

const { default: createGenesis } = await import(join(WEB_BUILD, 'genesis.mjs'));
const genesis = await createGenesis();
const [format, file] = process.argv.slice(2);
const decoders = { kozinski: 'decodeKozinski', 'kozinski-moduled': 'decodeKozinskiModuled',
                   enigma: 'decodeEnigma', nemesis: 'decodeNemesis', crackers: 'decodeCrackers' };
const archive = new Uint8Array(readFileSync(file));
const decode = genesis[decoders[format]];
let best = Infinity;
let decoded = 0;
for (const start = performance.now(); performance.now() - start < 1000;) {
  const pass = performance.now();
  const result = decode(archive, 0);
  const seconds = (performance.now() - pass) / 1000;
  decoded = result.data ? result.data.length : result.modules.reduce((n, m) => n + m.data.length, 0);
  best = Math.min(best, seconds);
}
console.log(`${format}\t${decoded}\t${(decoded / best / 1e6).toFixed(0)}`);
