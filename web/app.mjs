// The page: opens a file, lists the Nemesis archives in it, decodes at any offset in any format,
// shows art and maps in a palette, and gives back decoded data, indexed PNG files, palettes, new
// archives and new images. The codecs run in a worker (worker.mjs), so the page stays responsive.
import { decode as decodePng, encode as encodePng } from 'fast-png';

const $ = (id) => document.getElementById(id);
const hex = (n) => `0x${n.toString(16).toUpperCase()}`;

// ---- The worker: every call a promise, the status line saying what runs.
const worker = new Worker(new URL('./worker.mjs', import.meta.url), { type: 'module' });
const pending = new Map();
let nextId = 0;
worker.onmessage = ({ data }) => {
  const call = pending.get(data.id);
  pending.delete(data.id);
  showWork();
  if (data.error !== undefined) call.reject(new Error(data.error));
  else call.resolve(data.result);
};
// A worker that could not start fails every call waiting on it.
worker.onerror = (event) => {
  event.preventDefault();
  const message = `The codecs could not be loaded: ${event.message ?? 'the worker failed'}.`;
  for (const [id, call] of pending) {
    pending.delete(id);
    call.reject(new Error(message));
  }
  showWork();
  fail(new Error(message));
};
function run(what, method, ...args) {
  const id = nextId++;
  return new Promise((resolve, reject) => {
    pending.set(id, { resolve, reject, what });
    showWork();
    worker.postMessage({ id, method, args });
  });
}
function showWork() {
  const status = $('status');
  const working = [...pending.values()].map((call) => call.what);
  status.className = working.length ? 'working' : '';
  status.textContent = working.length ? `${working[working.length - 1]}…` : 'Ready.';
  $('progress').hidden = !working.length;
}
function fail(error, where) {
  const status = $('status');
  status.className = 'error';
  status.textContent = error.message;
  if (where) {
    where.className = 'error-text';
    where.textContent = error.message;
  }
}
function say(where, text) {
  where.className = '';
  where.textContent = text;
}

// ---- What is open and shown.
const state = {
  image: null, name: '',          // the opened file
  data: null, format: 'nemesis', offset: 0,  // the last decoded data
  art: null,                      // the tiles shown under Art
  map: null,                      // the map words shown under Map
  palette: greyLines(),           // 64 colours: four lines of 16
  paletteName: 'grey ramp',
  tiles: null, archive: null, newImage: null,  // the edited art, its archive, the new image
};
window.genesisPage = state;  // for the page's tests

function greyLines() {
  const line = Array.from({ length: 16 }, (_, i) => [i * 17, i * 17, i * 17]);
  return [...line, ...line, ...line, ...line];
}
const channel = (c) => Math.round((c * 255) / 7);
function wordsToColours(bytes, offset) {
  const colours = [];
  for (let i = 0; i < 64; i++) {
    const at = offset + 2 * i;
    const word = at + 1 < bytes.length ? (bytes[at] << 8) | bytes[at + 1] : 0;
    colours.push([channel((word >> 1) & 7), channel((word >> 5) & 7), channel((word >> 9) & 7)]);
  }
  return colours;
}
const line = () => Number($('palette-line').value);
const artPalette = () => state.palette.slice(16 * line(), 16 * line() + 16);

function download(bytes, name, type = 'application/octet-stream') {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}
const baseName = () => state.name.replace(/\.[^.]*$/, '') || 'data';
const readHex = (id) => {
  const text = $(id).value.trim().replace(/^0x/i, '');
  if (!/^[0-9a-f]+$/i.test(text)) throw new Error(`${$(id).value} is no offset: give a hexadecimal number.`);
  return parseInt(text, 16);
};
const layout = () => ({
  width: Number($('width').value) || 16,
  spriteWidth: Number($('sprite-width').value) || 1,
  spriteHeight: Number($('sprite-height').value) || 1,
});

// ---- Drawing: indexes or entries into a canvas, colour 0 of each line transparent.
function paint(canvas, values, width, height, colours) {
  canvas.width = width;
  canvas.height = height;
  const zoom = Number($('zoom').value);
  canvas.style.width = `${width * zoom}px`;
  canvas.style.height = `${height * zoom}px`;
  if (!width || !height) return;
  const picture = new ImageData(width, height);
  for (let i = 0; i < values.length; i++) {
    if (values[i] % 16 === 0) continue;
    const [r, g, b] = colours[values[i]];
    picture.data.set([r, g, b, 255], 4 * i);
  }
  canvas.getContext('2d').putImageData(picture, 0, 0);
}

async function showArt() {
  if (!state.art) return;
  try {
    const drawn = await run('Drawing the art', 'drawArt', state.art, layout());
    state.drawn = drawn;
    paint($('art'), drawn.indexes, drawn.width, drawn.height, artPalette());
    say($('art-info'), `${state.art.length / 32} tiles, ${drawn.width} × ${drawn.height} pixels, palette: ${state.paletteName}, line ${line()}.`);
    $('download-png').disabled = false;
  } catch (error) {
    fail(error, $('art-info'));
  }
  await showMap();
}

async function showMap() {
  if (!state.map || !state.art) return;
  try {
    const drawn = await run('Drawing the map', 'drawMap', state.map, Number($('map-width').value),
                            state.art, { firstTile: Number($('first-tile').value) });
    paint($('map'), drawn.entries, drawn.width, drawn.height, state.palette);
    say($('map-info'), `${drawn.cells} cells, ${drawn.missing} of them with no tile in the art, ${drawn.flipped} flipped.`);
  } catch (error) {
    fail(error, $('map-info'));
  }
}

function showSwatches() {
  const swatches = $('swatches');
  swatches.replaceChildren(...state.palette.map(([r, g, b], i) => {
    const span = document.createElement('span');
    span.style.background = `rgb(${r} ${g} ${b})`;
    span.title = `line ${i >> 4}, colour ${i & 15}: #${[r, g, b].map((c) => c.toString(16).padStart(2, '0')).join('')}`;
    return span;
  }));
}

// ---- Opening a file: the scan, and a thumbnail of each archive.
async function open(file) {
  state.image = new Uint8Array(await file.arrayBuffer());
  state.name = file.name;
  state.newImage = null;  // what was put back belonged to the file before
  say($('put-info'), '');
  updateButtons();
  $('file-name').textContent = `${file.name}, ${state.image.length} bytes`;
  const body = $('archives').tBodies[0];
  body.replaceChildren();
  let found;
  try {
    found = await run('Scanning for Nemesis archives', 'findNemesisArchives', state.image);
  } catch (error) {
    return fail(error);
  }
  if (!found.length) {
    const row = body.insertRow();
    row.insertCell().textContent = 'None found.';
  }
  for (const archive of found) {
    const row = body.insertRow();
    row.dataset.offset = archive.offset;
    row.insertCell().textContent = hex(archive.offset);
    row.insertCell().textContent = archive.tiles;
    row.insertCell().textContent = hex(archive.end);
    const thumbnail = document.createElement('canvas');
    row.insertCell().append(thumbnail);
    row.onclick = () => {
      $('format').value = 'nemesis';
      $('offset').value = archive.offset.toString(16).toUpperCase();
      for (const other of body.rows) other.classList.toggle('chosen', other === row);
      decode();
    };
  }
  showWork();
  for (const archive of found) {
    try {
      const { data } = await run('Drawing the thumbnails', 'decodeNemesis', state.image, archive.offset);
      const drawn = await run('Drawing the thumbnails', 'drawArt', data, { width: Math.min(archive.tiles, 16) });
      const thumbnail = body.querySelector(`tr[data-offset="${archive.offset}"] canvas`);
      paint(thumbnail, drawn.indexes, drawn.width, drawn.height, greyLines());
      thumbnail.style.width = `${drawn.width * 2}px`;
      thumbnail.style.height = `${drawn.height * 2}px`;
    } catch (error) {
      fail(error);
    }
  }
  updateButtons();
}

// ---- Decoding at an offset.
const DECODERS = { kozinski: 'decodeKozinski', kozinskiModuled: 'decodeKozinskiModuled',
                   enigma: 'decodeEnigma', nemesis: 'decodeNemesis', crackers: 'decodeCrackers' };
async function decode() {
  const where = $('decoded');
  try {
    if (!state.image) throw new Error('Open a file first.');
    const format = $('format').value;
    const offset = readHex('offset');
    const decoded = await run(`Decoding ${format} at ${hex(offset)}`, DECODERS[format], state.image, offset);
    let data = decoded.data;
    let about = '';
    if (format === 'crackers') {
      const total = decoded.modules.reduce((n, m) => n + m.data.length, 0);
      data = new Uint8Array(total);
      decoded.modules.reduce((at, m) => (data.set(m.data, at), at + m.data.length), 0);
      about = `, ${decoded.modules.length} modules loaded at ${decoded.modules.map((m) => hex(m.loadLocation)).join(', ')}`;
    }
    Object.assign(state, { data, format, offset });
    say(where, `${format} at ${hex(offset)}: ${data.length} bytes decoded from ${decoded.end - offset} (ends at ${hex(decoded.end)})${about}.`);
    if (data.length % 32 === 0 && data.length > 0 && format !== 'enigma') {
      state.art = data;
      await showArt();
    }
  } catch (error) {
    fail(error, where);
  }
  updateButtons();
}

// ---- The palette.
async function choosePalette() {
  try {
    const source = $('palette-source').value;
    if (source === 'grey') {
      state.palette = greyLines();
      state.paletteName = 'grey ramp';
    } else if (source === 'image') {
      if (!state.image) throw new Error('Open a file first.');
      const offset = readHex('palette-offset');
      state.palette = wordsToColours(state.image, offset);
      state.paletteName = `words at ${hex(offset)}`;
    } else {
      const file = $('palette-file').files[0];
      if (!file) return;
      const { colours } = await run('Reading the palette', 'readPalette', file.name,
                                    new Uint8Array(await file.arrayBuffer()));
      state.palette = Array.from({ length: 64 }, (_, i) => colours[i] ?? [0, 0, 0]);
      state.paletteName = file.name;
    }
    showSwatches();
    await showArt();
  } catch (error) {
    fail(error);
  }
}

// ---- Back from an edited PNG.
function pictureOf(png) {
  const { width, height, depth, channels, palette } = png;
  const data = png.data;
  const tileCount = png.text?.Tiles !== undefined ? Number(png.text.Tiles) : -1;
  if (palette) {
    const stride = Math.ceil((width * depth) / 8);
    const indexes = new Uint8Array(width * height);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) {
        const bit = x * depth;
        const byte = data[y * stride + (bit >> 3)];
        indexes[y * width + x] = (byte >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
      }
    }
    return { width, height, indexes, tileCount };
  }
  const rgba = new Uint8Array(width * height * 4);
  const high = depth === 16 ? 256 : 1;
  for (let i = 0; i < width * height; i++) {
    const v = (k) => Math.floor(data[i * channels + k] / high);
    const [r, g, b, a] = channels >= 3 ? [v(0), v(1), v(2), channels === 4 ? v(3) : 255]
                                       : [v(0), v(0), v(0), channels === 2 ? v(1) : 255];
    rgba.set([r, g, b, a], 4 * i);
  }
  return { width, height, rgba, tileCount };
}

async function bringBack(file) {
  const where = $('put-info');
  try {
    let png;
    try {
      png = decodePng(new Uint8Array(await file.arrayBuffer()));
    } catch (error) {
      throw new Error(`The picture could not be read: ${error.message}.`);
    }
    const { spriteWidth, spriteHeight } = layout();
    state.tiles = await run('Reading the picture', 'pictureToTiles',
                            { ...pictureOf(png), palette: artPalette(), spriteWidth, spriteHeight });
    const format = $('format').value;
    state.archive = format === 'crackers'
      ? await run('Encoding', 'encodeCrackers', [{ data: state.tiles, loadLocation: 0 }])
      : await run(`Encoding ${format}`, `encode${format[0].toUpperCase()}${format.slice(1)}`, state.tiles);
    state.art = state.tiles;
    say(where, `${file.name}: ${state.tiles.length / 32} tiles, encoded as ${format} in ${state.archive.length} bytes.`);
    await showArt();
  } catch (error) {
    state.archive = null;
    fail(error, where);
  }
  updateButtons();
}

async function putBack() {
  const where = $('put-info');
  try {
    const format = $('format').value;
    const offset = readHex('offset');
    const put = await run('Putting the archive back', 'putBack', state.image, offset, format, state.tiles);
    state.newImage = put.image;
    const checksum = put.oldChecksum < 0 ? 'no console header, no checksum'
      : `checksum ${hex(put.oldChecksum)} -> ${hex(put.newChecksum)}`;
    say(where, `Put back at ${hex(offset)}: ${put.size} bytes in a slot of ${put.slot}, ${put.slot - put.size} left free; ${checksum}.`);
  } catch (error) {
    state.newImage = null;
    fail(error, where);
  }
  updateButtons();
}

function updateButtons() {
  $('download-data').disabled = !state.data;
  $('use-as-map').disabled = !state.data;
  $('download-png').disabled = !state.art;
  $('download-archive').disabled = !state.archive;
  $('put-back').disabled = !state.archive || !state.image;
  $('download-image').disabled = !state.newImage;
}

// ---- Wiring.
$('file').onchange = () => $('file').files[0] && open($('file').files[0]);
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (event) => {
  event.preventDefault();
  document.body.classList.remove('dragging');
  const file = event.dataTransfer.files[0];
  if (file) open(file);
});
$('decode').onclick = decode;
$('download-data').onclick = () => download(state.data, `${baseName()}-${hex(state.offset)}.bin`);
$('use-as-map').onclick = () => {
  state.map = state.data;
  showMap();
};
for (const id of ['width', 'sprite-width', 'sprite-height', 'zoom', 'palette-line']) $(id).onchange = showArt;
for (const id of ['map-width', 'first-tile']) $(id).onchange = showMap;
$('palette-source').onchange = choosePalette;
$('palette-offset').onchange = () => { $('palette-source').value = 'image'; choosePalette(); };
$('palette-file').onchange = () => { $('palette-source').value = 'file'; choosePalette(); };
$('download-palette').onclick = async () => {
  try {
    const name = $('palette-format').value;
    const bytes = await run('Writing the palette', 'writePalette', name, state.palette);
    download(bytes, name.replace('palette', `${baseName()}-palette`));
  } catch (error) {
    fail(error);
  }
};
$('download-png').onclick = () => {
  const drawn = state.drawn;
  const palette = artPalette().map(([r, g, b], i) => [r, g, b, i === 0 ? 0 : 255]);
  const png = encodePng({ width: drawn.width, height: drawn.height, data: drawn.indexes, depth: 8,
                          channels: 1, palette, text: { Tiles: String(state.art.length / 32) } });
  download(png, `${baseName()}-${hex(state.offset)}.png`, 'image/png');
};
$('png-file').onchange = () => $('png-file').files[0] && bringBack($('png-file').files[0]);
$('download-archive').onclick = () => download(state.archive, `${baseName()}-edited.${state.format === 'nemesis' ? 'nem' : 'bin'}`);
$('put-back').onclick = putBack;
$('download-image').onclick = () => download(state.newImage, `${baseName()}-edited${state.name.match(/\.[^.]*$/)?.[0] ?? '.bin'}`);
showSwatches();
showWork();
