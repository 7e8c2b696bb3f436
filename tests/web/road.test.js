// The README's road in the page, against the native programs run headless on the same
// inputs: a picture made a GIF by the on-ramp, SNAPPO with real mouse and keys on the
// canvas, DABBLER's edits, PICPAK ADD, LIST, EXTRACT, SHOW, SLIDESHOW and TOBMP. Every file
// is compared byte for byte and the canvas pixel for pixel with the native shots.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support.js');
const { key, typeLine, mouse, press, release, shot, scriptOf, play } = require('./actions.js');

const Frame = [219, 120];  // where SNAPPO's frame goes
const PointerBox = [11, 17];  // the driver's pointer, which shots never hold

// DABBLER: a drag with the left button across cells, the colour stepped by the right
// button and by +, another drag, a shift down, a mirror; the pointer parked, a shot.
const dabblerEdits = [
  mouse(10, 10), press('left'), mouse(200, 60), release('left'),
  press('right'), release('right'), key('+'),
  mouse(30, 200), press('left'), mouse(300, 180), mouse(320, 20), release('left'),
  key('!'), key('r'), mouse(600, 300), shot('edit.png'), key('q'),
];
const snappoRun = [typeLine('ROAD.GIF'), mouse(...Frame), key('6'), key('2'), shot('frame.png'), key(' '), key('Escape')];

let server, browser, page, native;

before(async () => {
  ({ server } = await s.serve().then((x) => { s.url = x.url; return x; }));
  browser = await s.launch();
  page = await s.openPage(browser, s.url);
  native = s.scratch('road');
});
after(async () => {
  await browser?.close();
  server?.close();
  if (native) fs.rmSync(native, { recursive: true, force: true });
});

const nativeFile = (name) => fs.readFileSync(path.join(native, name));

async function sameFile(name, pageName = name) {
  const got = await s.getFile(page, pageName);
  assert.ok(got !== null, `${pageName} is in the page's folder`);
  assert.ok(Buffer.compare(got, nativeFile(name)) === 0, `${pageName} is byte for byte the native ${name}`);
}

async function canvasIsShot(name, skip = null) {
  const r = await s.canvasAgainstShot(page, nativeFile(name), skip);
  assert.strictEqual(r.wrong, 0, `canvas against ${name}: ${JSON.stringify(r.first)}`);
}

// Runs a program on the page with real input, checking the canvas at each shot.
async function runInPage(commandLine, actions, skipAt = () => null) {
  const done = page.evaluate((c) => window.kro.run(c), commandLine);
  await play(page, actions, (name) => canvasIsShot(name, skipAt(name)));
  return done;
}

test('the on-ramp makes the GIF kro-gif makes, dithered', async () => {
  const png = s.truePicture(5);
  fs.writeFileSync(path.join(native, 'road.png'), png);
  const r = s.runNative(native, 'kro-gif', ['--dither', 'road.png', 'ROAD.GIF']);
  assert.strictEqual(r.code, 0, r.err);
  const upload = path.join(native, 'road.png');
  await page.click('#dither');
  const input = await page.$('#onramp-pick');
  await input.uploadFile(upload);
  await page.waitForFunction(async () => (await window.kro.listFiles()).some((f) => f.name === 'road.gif'));
  await page.click('#dither');
  await sameFile('ROAD.GIF', 'road.gif');
  // Named as SNAPPO will be asked for it; the folder keeps the name it is given.
  await page.evaluate(async () => {
    await window.kro.putFile('ROAD.GIF', await window.kro.getFile('road.gif'));
    await window.kro.removeFile('road.gif');
  });
});

test('SNAPPO grabs the framed tile with the mouse and the nudge keys', async () => {
  const r = s.runNative(native, 'snappo', [], scriptOf(snappoRun));
  assert.strictEqual(r.code, 0, r.err);
  const code = await runInPage('snappo', snappoRun);
  assert.strictEqual(code, 0);
  assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.err));
  await sameFile('SNAPPO.DAT');
  await sameFile('PAL.TXT');
});

test('DABBLER paints drags, steps colours, shifts, mirrors and saves on Q', async () => {
  const r = s.runNative(native, 'dabbler', ['SNAPPO.DAT'], scriptOf(dabblerEdits));
  assert.strictEqual(r.code, 0, r.err);
  const code = await runInPage('dabbler SNAPPO.DAT', dabblerEdits, () => [600, 300, ...PointerBox]);
  assert.strictEqual(code, 0);
  assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.err));
  await sameFile('SNAPPO.DAT');
});

test('PICPAK ADD, LIST and EXTRACT give the native library, listing and tile', async () => {
  fs.copyFileSync(path.join(native, 'SNAPPO.DAT'), path.join(native, 'CASTLE.DAT'));
  fs.copyFileSync(path.join(native, 'SNAPPO.DAT'), path.join(native, 'TOWER.DAT'));
  await page.evaluate(async () => {
    const tile = await window.kro.getFile('SNAPPO.DAT');
    await window.kro.putFile('CASTLE.DAT', tile);
    await window.kro.putFile('TOWER.DAT', tile);
  });
  for (const command of ['ADD CASTLE.DAT', 'ADD TOWER.DAT', 'LIST', 'EXTRACT castle', 'DEL tower', 'ADD TOWER.DAT', 'LIST']) {
    const r = s.runNative(native, 'picpak', command.split(' '));
    const code = await page.evaluate((c) => window.kro.run(c), `picpak ${command}`);
    assert.strictEqual(code, r.code, command);
    assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.out + r.err), command);
  }
  await sameFile('resource.002');
  await sameFile('resource.bak');
  await sameFile('CASTLE.OUT');
});

test('PICPAK SHOW and SLIDESHOW show on the canvas what the native screen holds', async () => {
  const showRun = [shot('show.png'), key(' ')];
  let r = s.runNative(native, 'picpak', ['SHOW', 'castle'], scriptOf(showRun));
  assert.strictEqual(r.code, 0, r.err);
  assert.strictEqual(await runInPage('picpak SHOW castle', showRun), 0);
  const slideRun = [shot('slide.png'), key(' ')];
  r = s.runNative(native, 'picpak', ['SLIDESHOW'], scriptOf(slideRun));
  assert.strictEqual(r.code, 0, r.err);
  assert.strictEqual(await runInPage('picpak SLIDESHOW', slideRun), 0);
  assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.out + r.err));
});

test('PICPAK TOBMP writes the native bitmaps into the folder', async () => {
  fs.mkdirSync(path.join(native, 'forge/oakgate/bmps'), { recursive: true });
  const r = s.runNative(native, 'picpak', ['TOBMP'], null, { KRO_DRIVE_D: native });
  assert.strictEqual(r.code, 0, r.err);
  assert.strictEqual(await page.evaluate(() => window.kro.run('picpak TOBMP')), 0);
  assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.out + r.err));
  for (const name of ['CASTLE.BMP', 'TOWER.BMP']) await sameFile(`forge/oakgate/bmps/${name}`);
});

test('DABBLER\'s sprite number is typed on the canvas, shown as typed, and imports the sprite', async () => {
  // Two records of KRO.DAT: a yellow sprite and one of stripes in every colour.
  const sprites = Buffer.alloc(720, 14);
  for (let i = 360; i < 720; ++i) sprites[i] = i % 16;
  fs.writeFileSync(path.join(native, 'KRO.DAT'), sprites);
  fs.copyFileSync(path.join(native, 'CASTLE.OUT'), path.join(native, 'SPRITE.DAT'));
  const typed = [key('l'), key('2'), shot('typing.png'), key('Enter'), mouse(600, 330), shot('sprite.png'), key('q')];
  const r = s.runNative(native, 'dabbler', ['SPRITE.DAT'], scriptOf(typed));
  assert.strictEqual(r.code, 0, r.err);
  await s.putFile(page, 'KRO.DAT', sprites);
  await s.putFile(page, 'SPRITE.DAT', nativeFile('CASTLE.OUT'));
  const done = page.evaluate(() => window.kro.run('dabbler SPRITE.DAT'));
  // While typing, the line shows over the canvas's foot (never in the screen itself).
  await play(page, typed, async (name) => {
    if (name === 'typing.png') {
      assert.strictEqual(await page.$eval('#typed-line', (e) => (e.hidden ? null : e.textContent)), '2_');
    }
    // The driver's pointer, which no shot holds: at the centre after the reset, then moved.
    await canvasIsShot(name, name === 'typing.png' ? [320, 175, ...PointerBox] : [600, 330, ...PointerBox]);
  });
  assert.strictEqual(await done, 0);
  assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.err));
  await sameFile('SPRITE.DAT');
});
