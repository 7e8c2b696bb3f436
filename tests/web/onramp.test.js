// The on-ramp and the page's drops: a picture dropped on the on-ramp's box becomes the GIF
// kro-gif makes of it (byte for byte for a picture of the screen's size and for a crop of
// flat colours; pixel for pixel but at the scaler's edges for a stretch), a file dropped
// elsewhere is uploaded as it is, and what the browser cannot decode is refused with a line.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support.js');

let server, browser, page, native;

before(async () => {
  let url;
  ({ server, url } = await s.serve());
  browser = await s.launch();
  page = await s.openPage(browser, url);
  native = s.scratch('onramp');
});
after(async () => {
  await browser?.close();
  server?.close();
  if (native) fs.rmSync(native, { recursive: true, force: true });
});

// Three upright bands of flat standard colours (red, blue, green), each a third as wide.
function bands(width, height) {
  const rgb = new Uint8Array(width * height * 3);
  const colours = [[0xaa, 0, 0], [0, 0, 0xaa], [0, 0xaa, 0]];
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rgb.set(colours[Math.floor((3 * x) / width)], (y * width + x) * 3);
  }
  return s.encodePng(width, height, rgb);
}

// Drops files on an element of the page, as the browser hands a drop over.
async function drop(selector, files) {
  await page.evaluate((sel, list) => {
    const data = new DataTransfer();
    for (const f of list) data.items.add(new File([Uint8Array.from(atob(f.b64), (c) => c.charCodeAt(0))], f.name));
    document.querySelector(sel).dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true, cancelable: true }));
  }, selector, files.map((f) => ({ name: f.name, b64: Buffer.from(f.bytes).toString('base64') })));
}

async function fileAppears(name) {
  await page.waitForFunction(async (n) => (await window.kro.listFiles()).some((f) => f.name === n), {}, name);
  return s.getFile(page, name);
}

// A GIF's pixels as the browser decodes it: [width, height, colour bytes as R,G,B].
async function pixelsOf(gif) {
  return page.evaluate(async (b64) => {
    const picture = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]));
    const c = new OffscreenCanvas(picture.width, picture.height).getContext('2d');
    c.drawImage(picture, 0, 0);
    const d = c.getImageData(0, 0, picture.width, picture.height).data;
    const rgb = [];
    for (let i = 0; i < d.length; i += 4) rgb.push(d[i], d[i + 1], d[i + 2]);
    return [picture.width, picture.height, rgb];
  }, Buffer.from(gif).toString('base64'));
}

function kroGif(args, input, output) {
  const r = s.runNative(native, 'kro-gif', [...args, input, output]);
  assert.strictEqual(r.code, 0, r.err);
  return fs.readFileSync(path.join(native, output));
}

test('a picture dropped on the on-ramp becomes the GIF kro-gif makes of it', async () => {
  const png = s.truePicture(3);
  fs.writeFileSync(path.join(native, 'holiday.png'), png);
  const expected = kroGif([], 'holiday.png', 'expected.gif');
  await drop('#onramp', [{ name: 'holiday.png', bytes: png }]);
  const made = await fileAppears('holiday.gif');
  assert.ok(Buffer.compare(made, expected) === 0, 'byte for byte kro-gif\'s');
  assert.strictEqual(await s.getFile(page, 'holiday.png'), null, 'the picture itself is not kept');
});

test('crop takes the middle 4:3 part; a stretch keeps the whole picture', async () => {
  const png = bands(1200, 300);
  fs.writeFileSync(path.join(native, 'wide.png'), png);
  const cropped = kroGif(['--crop'], 'wide.png', 'crop.gif');
  const stretched = kroGif([], 'wide.png', 'stretch.gif');
  const pick = await page.$('#onramp-pick');
  await page.click('#crop');
  await pick.uploadFile(path.join(native, 'wide.png'));
  assert.ok(Buffer.compare(await fileAppears('wide.gif'), cropped) === 0, 'the crop is kro-gif --crop\'s');
  await page.evaluate(() => window.kro.removeFile('wide.gif'));
  await page.click('#crop');
  await pick.uploadFile(path.join(native, 'wide.png'));
  const [w, h, ours] = await pixelsOf(await fileAppears('wide.gif'));
  const [, , theirs] = await pixelsOf(stretched);
  assert.deepStrictEqual([w, h], [640, 350]);
  // The two scalers may choose differently within a pixel or two of a band's edge only.
  let differ = 0;
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      if (Math.abs(x - 213.3) < 3 || Math.abs(x - 426.7) < 3) continue;
      const i = (y * w + x) * 3;
      if (ours[i] !== theirs[i] || ours[i + 1] !== theirs[i + 1] || ours[i + 2] !== theirs[i + 2]) ++differ;
    }
  }
  assert.strictEqual(differ, 0, 'pixels that differ away from the bands\' edges');
});

test('a file dropped elsewhere on the page is uploaded as it is; a non-picture is refused', async () => {
  const tile = Buffer.alloc(11138, 5);
  await drop('#console', [{ name: 'DROP.DAT', bytes: tile }]);
  assert.ok(Buffer.compare(await fileAppears('DROP.DAT'), tile) === 0);
  await drop('#onramp', [{ name: 'notes.txt', bytes: Buffer.from('not a picture at all\n') }]);
  await page.waitForFunction(() => window.kro.consoleText().includes('kro-gif: cannot read notes.txt:'));
  assert.ok((await page.evaluate(() => window.kro.consoleText())).includes('kro-gif: cannot read notes.txt: the browser cannot decode it as a picture'));
  const names = (await page.evaluate(() => window.kro.listFiles())).map((f) => f.name);
  assert.ok(!names.includes('notes.gif') && !names.includes('notes.txt'));
});

test('a command line of no program here gets a line and exit code 127', async () => {
  assert.strictEqual(await page.evaluate(() => window.kro.run('kro-paint castle')), 127);
  assert.strictEqual(await s.lastRunConsole(page), 'kro-paint: no such program here (picpak, snappo, dabbler)\n');
});
