// The page in a real headless Chromium (Debian's chromium-headless-shell, driven by
// playwright-core; no browser is downloaded): open the sample image through the file input, the
// archive list, the ring sprite's pixels, the indexed PNG it gives, and putting edited art back.
// Needs `cmake --workflow --preset web` and the native programs in build/bin.
import assert from 'node:assert/strict';
import { createReadStream, existsSync, readFileSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize } from 'node:path';
import test from 'node:test';
import { encode as encodePng } from 'fast-png';
import { chromium } from 'playwright-core';
import { ROOT, SAMPLE, WEB_BUILD, pngIndexes, program, workFolder } from './common.mjs';

const BROWSER = process.env.GENESIS_CHROMIUM ??
  ['/usr/bin/chromium-headless-shell', '/usr/bin/chromium'].find((path) => existsSync(path));
const PAGE = join(WEB_BUILD, 'page');
const TYPES = { '.html': 'text/html', '.mjs': 'text/javascript', '.js': 'text/javascript',
                '.css': 'text/css', '.png': 'image/png' };

// A static file server of the page's folder, as any would serve it.
function serve() {
  const server = createServer((request, response) => {
    const path = normalize(join(PAGE, decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    const file = path.endsWith('/') ? join(path, 'index.html') : path;
    if (!file.startsWith(PAGE) || !existsSync(file) || !statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

test('the page does the whole round trip on the sample', async (t) => {
  assert.ok(BROWSER, 'chromium-headless-shell or chromium is installed');
  const work = workFolder(t);
  const server = await serve();
  t.after(() => server.close());
  const browser = await chromium.launch({ executablePath: BROWSER, args: ['--no-sandbox'] });
  t.after(() => browser.close());
  const page = await browser.newPage({ acceptDownloads: true, viewport: { width: 1200, height: 900 } });
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('requestfailed', (request) => problems.push(`${request.url()} failed`));
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForSelector('#status:has-text("Ready.")');

  // The archive list: what BRATHUSK finds in the sample, with thumbnails.
  await page.setInputFiles('#file', join(SAMPLE, 'sample.bin'));
  await page.waitForSelector('#archives tbody tr');
  await page.waitForSelector('#status:has-text("Ready.")');
  const rows = await page.$$eval('#archives tbody tr', (trs) => trs.map((tr) => [...tr.cells].slice(0, 3).map((c) => c.textContent)));
  assert.deepEqual(rows, [['0x1000', '16', '0x10E7'], ['0x1800', '16', '0x18B2'], ['0x3800', '4', '0x384E']]);
  assert.ok(await page.$eval('#archives tbody tr canvas', (c) => c.width > 0));

  // The ring: a sprite of 4 x 4 tiles, drawn in the grey ramp; its pixels are its indexes.
  await page.fill('#width', '4');
  await page.fill('#sprite-width', '4');
  await page.fill('#sprite-height', '4');
  await page.click('#archives tbody tr');
  await page.waitForSelector('#decoded:has-text("nemesis at 0x1000: 512 bytes")');
  await page.waitForSelector('#art-info:has-text("16 tiles, 32 × 32 pixels")');
  const pixels = await page.$eval('#art', (canvas) => Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data));
  const shown = [];
  for (let i = 0; i < pixels.length; i += 4) shown.push(pixels[i + 3] === 0 ? 0 : pixels[i] / 17);
  work.write('sample.bin', readFileSync(join(SAMPLE, 'sample.bin')));
  assert.equal(program('GORVELT', ['sample.bin', 'ring.bin', '1000'], work.dir).status, 0);
  assert.equal(program('TILEPNG', ['ring.bin', 'ring.png', '-w', '4', '-s', '4x4'], work.dir).status, 0);
  const expected = pngIndexes(work.read('ring.png'));
  assert.deepEqual(shown, Array.from(expected.indexes));
  // The same module loads in the page itself, not only in its worker.
  assert.equal(await page.evaluate(async () => (await (await import('./genesis.mjs')).default()).version), '2.0.0');

  // In the sample's own palette, zoomed.
  await page.setInputFiles('#palette-file', join(SAMPLE, 'sample.pal'));
  await page.waitForSelector('#art-info:has-text("palette: sample.pal")');
  await page.fill('#zoom', '6');
  await page.dispatchEvent('#zoom', 'change');
  await page.waitForSelector('#status:has-text("Ready.")');
  await page.selectOption('#palette-source', 'grey');
  await page.waitForSelector('#art-info:has-text("palette: grey ramp")');

  // The indexed PNG it gives decodes to the same tiles as TILEPNG's.
  const [pngDownload] = await Promise.all([page.waitForEvent('download'), page.click('#download-png')]);
  await pngDownload.saveAs(work.path('page.png'));
  const downloaded = pngIndexes(work.read('page.png'));
  assert.ok(downloaded.palette, 'the PNG is indexed');
  assert.deepEqual(downloaded.indexes, expected.indexes);
  assert.equal(program('TILEPNG', ['page.png', 'page-tiles.bin', '-s', '4x4'], work.dir).status, 0);
  assert.deepEqual(work.read('page-tiles.bin'), work.read('ring.bin'));

  // Edited (a few pixels painted over with colour 0) and brought back: the archive, then the
  // image with it in place, which GORVELT decodes to the edited tiles and ROMPUT finds checked.
  const edited = new Uint8Array(downloaded.indexes);
  for (let i = 0; i < edited.length; i += 5) edited[i] = 0;
  work.write('edited.png', encodePng({ width: 32, height: 32, data: edited, depth: 8, channels: 1,
                                        palette: downloaded.palette }));
  assert.equal(program('TILEPNG', ['edited.png', 'edited.bin', '-s', '4x4'], work.dir).status, 0);
  await page.setInputFiles('#png-file', work.path('edited.png'));
  await page.waitForSelector('#put-info:has-text("encoded as nemesis")');
  const [archiveDownload] = await Promise.all([page.waitForEvent('download'), page.click('#download-archive')]);
  await archiveDownload.saveAs(work.path('edited.nem'));
  assert.equal(program('GORVELT', ['edited.nem', 'back.bin', '0'], work.dir).status, 0);
  assert.deepEqual(work.read('back.bin'), work.read('edited.bin'));
  await page.click('#put-back');
  await page.waitForSelector('#put-info:has-text("Put back at 0x1000")');
  const [imageDownload] = await Promise.all([page.waitForEvent('download'), page.click('#download-image')]);
  await imageDownload.saveAs(work.path('new.bin'));
  assert.equal(program('ROMPUT', ['sample.bin', 'edited.bin', '1000', 'nemesis', '-o', 'native.bin'], work.dir).status, 0);
  assert.deepEqual(work.read('new.bin'), work.read('native.bin'));
  assert.equal(program('GORVELT', ['new.bin', 'new-ring.bin', '1000'], work.dir).status, 0);
  assert.deepEqual(work.read('new-ring.bin'), work.read('edited.bin'));
  assert.match(program('ROMPUT', ['new.bin', '-c'], work.dir).out, /The checksum is right/);

  // The title screen (then the picture of the page that docs/ shows): its tiles from one file, its map from another, drawn in its palette's four
  // lines, entry for entry as MAPPNG draws it.
  await page.setInputFiles('#file', join(SAMPLE, 'title.nem'));
  await page.waitForSelector('#file-name:has-text("title.nem")');
  await page.selectOption('#format', 'nemesis');
  await page.fill('#offset', '0');
  await page.click('#decode');
  await page.waitForSelector('#decoded:has-text("nemesis at 0x0")');
  await page.setInputFiles('#file', join(SAMPLE, 'title.eni'));
  await page.waitForSelector('#file-name:has-text("title.eni")');
  await page.selectOption('#format', 'enigma');
  await page.click('#decode');
  await page.waitForSelector('#decoded:has-text("enigma at 0x0")');
  await page.fill('#width', '16');
  await page.fill('#sprite-width', '1');
  await page.fill('#sprite-height', '1');
  await page.dispatchEvent('#sprite-height', 'change');
  await page.setInputFiles('#palette-file', join(SAMPLE, 'title.pal'));
  await page.waitForSelector('#art-info:has-text("palette: title.pal")');
  await page.click('#use-as-map');
  await page.waitForSelector('#map-info:has-text("cells")');
  await page.waitForSelector('#status:has-text("Ready.")');
  for (const name of ['title.eni', 'title.nem', 'title.pal']) work.write(name, readFileSync(join(SAMPLE, name)));
  assert.equal(program('QUIRNOL', ['title.eni', 'title-map.bin', '0'], work.dir).status, 0);
  assert.equal(program('GORVELT', ['title.nem', 'title-tiles.bin', '0'], work.dir).status, 0);
  assert.equal(program('MAPPNG', ['title-map.bin', 'title.png', '-w', '40', '-a', 'title-tiles.bin', '-c', 'title.pal'], work.dir).status, 0);
  const title = pngIndexes(work.read('title.png'));
  const mapPixels = await page.$eval('#map', (canvas) => Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data));
  const palette = title.palette;
  for (let i = 0; i < title.indexes.length; i++) {
    const entry = title.indexes[i];
    const expected = entry % 16 === 0 ? [0, 0, 0, 0] : [...palette[entry].slice(0, 3), 255];
    assert.deepEqual(mapPixels.slice(4 * i, 4 * i + 4), expected, `map pixel ${i}`);
  }
  await page.fill('#zoom', '2');
  await page.dispatchEvent('#zoom', 'change');
  await page.waitForSelector('#status:has-text("Ready.")');
  await page.screenshot({ path: join(WEB_BUILD, 'page.png'), fullPage: true });

  // A failure is shown, in words.
  await page.fill('#offset', '3');
  await page.selectOption('#format', 'kozinski');
  await page.click('#decode');
  await page.waitForSelector('#decoded.error-text');
  assert.match(await page.textContent('#decoded'), /^The archive at 0x3 does not decode as kozinski: /);
  assert.deepEqual(problems, []);
});
