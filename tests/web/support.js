// What the page's tests share: a static server for build-web/site on 127.0.0.1, headless
// Chromium through puppeteer-core, and helpers that run programs in the page.
'use strict';
const http = require('node:http');
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const top = path.resolve(__dirname, '..', '..');
const site = process.env.KRO_WEB_SITE || path.join(top, 'build-web', 'site');
const chromium = process.env.KRO_CHROMIUM || '/usr/bin/chromium';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.gif': 'image/gif', '.png': 'image/png',
};

// Serves the site's files, and nothing outside it, on an unused port of 127.0.0.1.
function serve(root = site) {
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    const name = path.normalize(decodeURIComponent(url.pathname)).replace(/^(\.\.[/\\])+/, '');
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep)) { res.writeHead(403).end(); return; }
    fs.readFile(file, (err, data) => {
      if (err) { res.writeHead(404).end(); return; }
      res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      res.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

async function launch() {
  // Chromium refuses to start as root with its sandbox; only then is it turned off.
  // A container's small /dev/shm would make the renderer crash: its memory goes to /tmp.
  const args = ['--headless=new', '--disable-gpu', '--no-first-run', '--mute-audio', '--disable-dev-shm-usage'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, args, defaultViewport: { width: 1280, height: 900 } });
}

async function openPage(browser, url) {
  const page = await browser.newPage();
  page.on('pageerror', (e) => console.error('page error:', e.message));
  if (process.env.KRO_PAGE_LOG) page.on('console', (m) => console.error('page:', m.text()));
  await page.goto(url);
  await page.evaluate(() => window.kro.ready);
  return page;
}

module.exports = { top, site, serve, launch, openPage };

// ---------------------------------------------------------------- native runs

const { spawnSync } = require('node:child_process');
const os = require('node:os');
const zlib = require('node:zlib');

const binDir = process.env.KRO_BIN_DIR || path.join(top, 'build-tests', 'bin');

function scratch(prefix) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `kro-web-${prefix}-`));
}

// One native program in `dir`, headless with `script` (a list of script lines) when given.
function runNative(dir, program, args, script = null, extraEnv = {}) {
  const env = { ...process.env, KRO_VIDEO: 'headless', ASAN_OPTIONS: 'detect_leaks=0', ...extraEnv };
  delete env.DISPLAY;
  if (script !== null) {
    fs.writeFileSync(path.join(dir, 'input.script'), script.join('\n') + '\n');
    env.KRO_INPUT = path.join(dir, 'input.script');
  }
  const r = spawnSync(path.join(binDir, program), args, { cwd: dir, env, encoding: 'latin1', timeout: 60000 });
  if (r.error) throw r.error;
  return { code: r.status, out: r.stdout, err: r.stderr };
}

// What the page's console shows of a stream: no CR, no BEL (a terminal shows neither).
function asConsole(text) {
  return text.replace(/[\r\x07]/g, '');
}

// ---------------------------------------------------------------- pictures

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// An 8-bit RGB PNG of `rgb` (three bytes a pixel), with no colour chunks: its bytes are
// the pixels, in every decoder.
function encodePng(width, height, rgb) {
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits a sample
  header[9] = 2;  // RGB
  const raw = Buffer.alloc(height * (1 + width * 3));
  for (let y = 0; y < height; ++y) {
    raw[y * (1 + width * 3)] = 0;  // no filter
    Buffer.from(rgb.buffer, rgb.byteOffset + y * width * 3, width * 3).copy(raw, y * (1 + width * 3) + 1);
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(raw)), chunk('IEND', Buffer.alloc(0)),
  ]);
}

// A 640 x 350 picture in true colours: sky and ground gradients, a sun, and noise, so that
// both the nearest colour and the dithering have work everywhere.
function truePicture(seed = 1) {
  const width = 640, height = 350;
  const rgb = new Uint8Array(width * height * 3);
  let s = seed >>> 0;
  const noise = () => { s = (s * 1664525 + 1013904223) >>> 0; return (s >>> 24) - 128; };
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) {
      let r, g, b;
      if (y < 200) { r = 40 + y / 2; g = 90 + y / 3; b = 255 - y / 3; } else { r = 60 + x / 8; g = 140 - (y - 200) / 3; b = 30 + x / 20; }
      if ((x - 480) ** 2 + (y - 70) ** 2 < 40 * 40) { r = 255; g = 230; b = 60; }
      const n = noise() / 6;
      const o = (y * width + x) * 3;
      rgb[o] = Math.max(0, Math.min(255, r + n));
      rgb[o + 1] = Math.max(0, Math.min(255, g + n));
      rgb[o + 2] = Math.max(0, Math.min(255, b + n));
    }
  }
  return encodePng(width, height, rgb);
}

// ---------------------------------------------------------------- the page

const ViewWidth = 640, ViewHeight = 480, ScreenWidth = 640, ScreenHeight = 350;

// The first canvas pixel (at scale 1) that shows screen pixel `pixel`: the middle of the
// canvas pixel lies in the screen pixel's span.
function firstCanvasPixel(pixel, length, screenLength) {
  const need = 2 * length * pixel - screenLength;
  return need <= 0 ? 0 : Math.ceil(need / (2 * screenLength));
}

// A page position that lands on screen pixel (x, y): the protocol takes whole CSS pixels,
// so the canvas's fractional place is rounded up.
async function screenPosition(page, x, y) {
  const box = await (await page.$('#screen')).boundingBox();
  return [Math.ceil(box.x + firstCanvasPixel(x, ViewWidth, ScreenWidth)),
    Math.ceil(box.y + firstCanvasPixel(y, ViewHeight, ScreenHeight))];
}

// Compares the canvas with a native shot (PNG bytes), every canvas pixel against the screen
// pixel it shows; `skip` is a screen rectangle [x, y, w, h] left out (the driver's pointer,
// which a shot never holds). The count of pixels that differ and the first of them.
async function canvasAgainstShot(page, png, skip = null) {
  return page.evaluate(async (pngBase64, skipRect) => {
    const bytes = Uint8Array.from(atob(pngBase64), (c) => c.charCodeAt(0));
    const picture = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const scratch = new OffscreenCanvas(picture.width, picture.height);
    const sc = scratch.getContext('2d');
    sc.drawImage(picture, 0, 0);
    const shot = sc.getImageData(0, 0, picture.width, picture.height).data;
    const canvas = document.getElementById('screen');
    const shown = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let wrong = 0, first = null;
    for (let y = 0; y < canvas.height; ++y) {
      const sy = Math.floor(((2 * y + 1) * picture.height) / (2 * canvas.height));
      for (let x = 0; x < canvas.width; ++x) {
        const sx = Math.floor(((2 * x + 1) * picture.width) / (2 * canvas.width));
        if (skipRect && sx >= skipRect[0] && sx < skipRect[0] + skipRect[2] && sy >= skipRect[1] && sy < skipRect[1] + skipRect[3]) continue;
        const a = (y * canvas.width + x) * 4, b = (sy * picture.width + sx) * 4;
        if (shown[a] !== shot[b] || shown[a + 1] !== shot[b + 1] || shown[a + 2] !== shot[b + 2]) {
          ++wrong;
          if (first === null) first = { x, y, sx, sy, shown: [shown[a], shown[a + 1], shown[a + 2]], shot: [shot[b], shot[b + 1], shot[b + 2]] };
        }
      }
    }
    return { wrong, first, width: canvas.width, height: canvas.height };
  }, Buffer.from(png).toString('base64'), skip);
}

async function putFile(page, name, bytes) {
  return page.evaluate((n, b64) => window.kro.putFile(n, Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))),
    name, Buffer.from(bytes).toString('base64'));
}

async function getFile(page, name) {
  const b64 = await page.evaluate(async (n) => {
    const bytes = await window.kro.getFile(n);
    if (bytes === null) return null;
    let s = '';
    for (const b of bytes) s += String.fromCharCode(b);
    return btoa(s);
  }, name);
  return b64 === null ? null : Buffer.from(b64, 'base64');
}

const settled = (page) => page.evaluate(() => window.kro.settled());

// The console text the page showed for the last run: what follows its "> command" line.
async function lastRunConsole(page) {
  const text = await page.evaluate(() => window.kro.consoleText());
  const at = text.lastIndexOf('\n> ');
  const from = at < 0 ? text.indexOf('\n') + 1 : text.indexOf('\n', at + 1) + 1;
  return text.slice(from);
}

Object.assign(module.exports, {
  binDir, scratch, runNative, asConsole, encodePng, truePicture, screenPosition, canvasAgainstShot,
  putFile, getFile, settled, lastRunConsole,
});
