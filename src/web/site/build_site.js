// Makes the browser build's site from the page's sources and the linked program:
//   node src/web/site/build_site.js PAGE_FOLDER PROGRAM_FOLDER SITE_FOLDER
// - the scripts (page.js, the program's vondalix.js, the service worker) minified by terser,
//   pinned in this folder's package-lock.json;
// - the stylesheet inlined into index.html, so that the first paint (the "Loading…" line)
//   waits for no second request on a slow link; and the page's script (page.js) inlined too,
//   so that it runs as the page is parsed, before its first frame and without a request of its
//   own, and starts the program's storage work while its code still compiles (the file stays
//   in the site, for other pages);
// - the icons (drawn from the title's letter V in the shaded block) and the web app manifest;
// - the service worker, with the list of the site's files and a version made from their bytes,
//   so that a site changed in any file is a new version.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
// Without terser (npm could not install it) the scripts go as they are, which works but is
// larger.
let terser = null;
try {
  terser = require('terser');
} catch (error) {
  console.warn('build_site: terser is missing (npm ci in src/web/site): the scripts are not minified');
}

const [pageFolder, programFolder, siteFolder] = process.argv.slice(2);

// ---- Icons: PNG files drawn here, byte for byte the same at every build.
const kCyan = [0, 170, 170];  // the title's banner colour
const kBlack = [0, 0, 0];
// The letter V of the title's banner, in text cells (1 a shaded block).
const kLetter = ['101', '101', '101', '101', '010'];

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type, data) {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'latin1'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}
function png(size, colourAt) {
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits a channel
  header[9] = 2;  // RGB
  const raw = Buffer.alloc(size * (size * 3 + 1));
  for (let y = 0; y < size; ++y) {
    raw[y * (size * 3 + 1)] = 0;  // no filter
    for (let x = 0; x < size; ++x) {
      const [r, g, b] = colourAt(x, y);
      raw.set([r, g, b], y * (size * 3 + 1) + 1 + x * 3);
    }
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                        chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw, { level: 9 })),
                        chunk('IEND', Buffer.alloc(0))]);
}
// The V in the middle of a black square, inside the round safe zone of a maskable icon. Each
// block is a text cell (half as wide as high) of the shaded block: three dots lit in four.
function icon(size) {
  const cellHeight = Math.floor(size * 0.6 / kLetter.length);
  const cellWidth = Math.floor(cellHeight / 2) * 2;
  const dot = Math.max(1, Math.floor(cellHeight / 8));
  const left = Math.floor((size - cellWidth * 3) / 2);
  const top = Math.floor((size - cellHeight * kLetter.length) / 2);
  return png(size, (x, y) => {
    const column = Math.floor((x - left) / cellWidth);
    const row = Math.floor((y - top) / cellHeight);
    if (x < left || y < top || row >= kLetter.length || column >= 3) return kBlack;
    if (kLetter[row][column] !== '1') return kBlack;
    const dark = Math.floor(x / dot) % 2 === 1 && Math.floor(y / dot) % 2 === 1;
    return size >= 64 && dark ? kBlack : kCyan;
  });
}

// ---- The stylesheet, without its comments and its indentation.
function compactCss(css) {
  return css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/\s*\n\s*/g, '').replace(/\s*([{};:,>])\s*/g, '$1')
    .replace(/;}/g, '}');
}

async function minified(source) {
  if (terser === null) return source;
  const result = await terser.minify(source, { compress: true, mangle: true, format: { comments: false } });
  return result.code;
}

(async () => {
  fs.mkdirSync(siteFolder, { recursive: true });
  const read = (folder, name) => fs.readFileSync(path.join(folder, name), 'utf8');
  const files = new Map();  // name -> Buffer or string, every file of the site but sw.js

  const css = compactCss(read(pageFolder, 'vondalix.css'));
  const page = await minified(read(pageFolder, 'page.js'));
  const tag = '<script src="page.js" defer></script>';
  let html = read(pageFolder, 'index.html')
    .replace('<link rel="stylesheet" href="vondalix.css">', () => `<style>${css}</style>`)
    .replace(/<!--[\s\S]*?-->\n?/g, '');
  if (!html.includes(tag)) throw new Error(`index.html has no ${tag}`);
  // The script's text inside <script>: "</script" would end the element early.
  html = html.replace(tag, () => `<script>${page.replace(/<\/(script)/gi, '<\\/$1')}</script>`);
  files.set('index.html', html);
  files.set('page.js', page);
  files.set('table.js', await minified(read(pageFolder, 'table.js')));
  files.set('lobby.js', await minified(read(pageFolder, 'lobby.js')));
  files.set('replay.js', await minified(read(pageFolder, 'replay.js')));
  files.set('vondalix.js', await minified(read(programFolder, 'vondalix.js')));
  files.set('vondalix.wasm', fs.readFileSync(path.join(programFolder, 'vondalix.wasm')));
  files.set('manifest.webmanifest', read(pageFolder, 'manifest.webmanifest'));
  for (const size of [32, 192, 512]) files.set(`icon-${size}.png`, icon(size));

  const hash = crypto.createHash('sha256');
  for (const [name, bytes] of files) hash.update(name).update(bytes);
  const version = hash.digest('hex').slice(0, 12);
  const cached = ['./', ...[...files.keys()].filter((name) => name !== 'index.html')];
  const worker = read(pageFolder, 'sw.js')
    .replace("'VERSION'", () => JSON.stringify(version))
    .replace("['FILES']", () => JSON.stringify(cached));
  files.set('sw.js', await minified(worker));

  // The folder holds exactly the site: files of an older build are taken away.
  for (const name of fs.readdirSync(siteFolder)) {
    if (!files.has(name)) fs.rmSync(path.join(siteFolder, name), { recursive: true });
  }
  for (const [name, bytes] of files) fs.writeFileSync(path.join(siteFolder, name), bytes);
})().catch((error) => {
  console.error(`build_site: ${error.stack || error}`);
  process.exit(1);
});
