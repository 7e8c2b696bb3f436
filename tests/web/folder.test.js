// The page's working folder and its edges: the folder-in-place code through the same
// directory-handle interface on the origin private file system, a reload that keeps the
// workspace, the Close button that saves DABBLER's edits (and the leave-page prompt while
// they are unsaved), bad uploads that get the programs' own messages and change nothing,
// and an upload over the size limit, refused with a line.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const s = require('./support.js');
const { key, typeLine, scriptOf, play } = require('./actions.js');

const FileLimit = 16 * 1024 * 1024;
let server, browser, page, native;

before(async () => {
  let url;
  ({ server, url } = await s.serve());
  browser = await s.launch();
  page = await s.openPage(browser, url);
  native = s.scratch('folder');
  // A tile made natively: a GIF of true colours, grabbed where the sun meets the ground.
  fs.writeFileSync(path.join(native, 'pic.png'), s.truePicture(9));
  assert.strictEqual(s.runNative(native, 'kro-gif', ['pic.png', 'PIC.GIF']).code, 0);
  const grab = s.runNative(native, 'snappo', [], ['type PIC.GIF', 'key enter', 'mouse 380 100', 'key space', 'key esc']);
  assert.strictEqual(grab.code, 0, grab.err);
});
after(async () => {
  await browser?.close();
  server?.close();
  if (native) fs.rmSync(native, { recursive: true, force: true });
});

const nativeFile = (name) => fs.readFileSync(path.join(native, name));

// Every file of the page's folder with its bytes, for "nothing changed".
async function folderState() {
  return page.evaluate(async () => {
    const all = {};
    for (const f of await window.kro.listFiles()) all[f.name] = Array.from(await window.kro.getFile(f.name)).join(',');
    return all;
  });
}

async function upload(files) {
  const input = await page.$('#upload');
  await input.uploadFile(...files);
  await page.waitForFunction(() => document.getElementById('upload').value === '');
}

test('a folder opened in place is read and written through its directory handle', async () => {
  const tile = nativeFile('SNAPPO.DAT');
  // The "game's folder" holds a tile already, put there through the handle itself.
  await page.evaluate(async (bytes) => {
    const root = await navigator.storage.getDirectory();
    const game = await root.getDirectoryHandle('game-folder', { create: true });
    const w = await (await game.getFileHandle('HERO.DAT', { create: true })).createWritable();
    await w.write(new Uint8Array(bytes));
    await w.close();
    await window.kro.useFolder(game, 'game-folder');
  }, [...tile]);
  fs.copyFileSync(path.join(native, 'SNAPPO.DAT'), path.join(native, 'HERO.DAT'));
  const r = s.runNative(native, 'picpak', ['ADD', 'HERO.DAT']);
  assert.strictEqual(await page.evaluate(() => window.kro.run('picpak ADD HERO.DAT')), 0);
  assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.out));
  const library = await page.evaluate(async () => {
    const root = await navigator.storage.getDirectory();
    const game = await root.getDirectoryHandle('game-folder');
    const names = [];
    for await (const name of game.keys()) names.push(name);
    const file = await (await game.getFileHandle('resource.002')).getFile();
    return { names: names.sort(), bytes: [...new Uint8Array(await file.arrayBuffer())] };
  });
  assert.deepStrictEqual(library.names, ['HERO.DAT', 'resource.002']);
  assert.ok(Buffer.compare(Buffer.from(library.bytes), nativeFile('resource.002')) === 0, 'the library is the native one');
  const shown = await page.$eval('#files', (t) => t.textContent);
  assert.match(shown, /HERO\.DAT11138/);
  await page.evaluate(() => window.kro.useWorkspace());
});

test('a reload keeps the workspace', async () => {
  const bytes = Buffer.from('kept across a reload\r\n');
  await s.putFile(page, 'KEEP.TXT', bytes);
  await page.reload();
  await page.evaluate(() => window.kro.ready);
  assert.ok(Buffer.compare(await s.getFile(page, 'KEEP.TXT'), bytes) === 0);
  assert.strictEqual(await page.evaluate(() => window.kro.removeFile('KEEP.TXT')), true);
  assert.strictEqual(await s.getFile(page, 'KEEP.TXT'), null);
});

test('the Close button saves DABBLER\'s edits, and leaving first asks', async () => {
  fs.copyFileSync(path.join(native, 'SNAPPO.DAT'), path.join(native, 'EDIT.DAT'));
  // Closing is Q: natively the same edit, then Q.
  const edits = [key('r'), key('!')];
  const r = s.runNative(native, 'dabbler', ['EDIT.DAT'], [...scriptOf(edits), 'key q']);
  assert.strictEqual(r.code, 0, r.err);
  assert.ok(Buffer.compare(nativeFile('EDIT.DAT'), nativeFile('SNAPPO.DAT')) !== 0, 'the edits change the tile');
  await s.putFile(page, 'EDIT.DAT', nativeFile('SNAPPO.DAT'));
  const done = page.evaluate(() => window.kro.run('dabbler EDIT.DAT'));
  await play(page, edits, null);
  await s.settled(page);
  // A reload now would lose the edits: the browser's own prompt comes, and staying keeps them.
  assert.strictEqual(await page.evaluate(() => window.kro.unsaved()), true);
  const asked = new Promise((resolve) => page.once('dialog', async (d) => { resolve(d.type()); await d.dismiss(); }));
  await page.evaluate(() => setTimeout(() => location.reload(), 0));
  assert.strictEqual(await asked, 'beforeunload');
  assert.strictEqual(await page.evaluate(() => window.kro.running()), 'dabbler');
  await page.click('#close');
  assert.strictEqual(await done, 0);
  assert.ok(Buffer.compare(await s.getFile(page, 'EDIT.DAT'), nativeFile('EDIT.DAT')) === 0, 'the edits are saved');
});

test('the Close button at SNAPPO\'s prompt ends it as a terminal hang-up does', async () => {
  const r = s.runNative(native, 'snappo', [], ['signal hup']);
  const done = page.evaluate(() => window.kro.run('snappo'));
  await s.settled(page);
  await page.click('#close');
  assert.strictEqual(await done, r.code);
  assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.err) + `(exit code ${r.code})\n`);
});

// Each bad file is uploaded, then given to its program; the console and the folder are
// what the native program gives on the same file, and nothing else changed.
const badFiles = [
  { name: 'NOTGIF.GIF', bytes: () => Buffer.from('GIF89a is what most programs write, and this is not even that\n'),
    command: 'snappo', input: [typeLine('NOTGIF.GIF'), key('Enter')] },
  { name: 'CUT.GIF', bytes: () => nativeFile('PIC.GIF').subarray(0, 3000),
    command: 'snappo', input: [typeLine('CUT.GIF'), key('Escape')] },
  { name: 'resource.002', bytes: () => Buffer.alloc(2850, 0xff), command: 'picpak LIST', input: [] },
];

for (const bad of badFiles) {
  test(`a bad upload (${bad.name}) gets the program's own message and changes nothing else`, async () => {
    const dir = s.scratch('bad');
    try {
      fs.writeFileSync(path.join(dir, bad.name), bad.bytes());
      const [program, ...args] = bad.command.split(' ');
      const r = s.runNative(dir, program, args, bad.input.length ? scriptOf(bad.input) : null);
      fs.rmSync(path.join(dir, 'input.script'), { force: true });
      await upload([path.join(dir, bad.name)]);
      const before = await folderState();
      const done = page.evaluate((c) => window.kro.run(c), bad.command);
      if (bad.input.length) await play(page, bad.input, null);
      assert.strictEqual(await done, r.code);
      assert.strictEqual(await s.lastRunConsole(page), s.asConsole(r.out + r.err));
      const after = await folderState();
      const nativeNames = fs.readdirSync(dir).sort();
      for (const name of nativeNames) {
        const bytes = [...fs.readFileSync(path.join(dir, name))].join(',');
        assert.strictEqual(after[name], bytes, `${name} as the native run leaves it`);
      }
      for (const [name, bytes] of Object.entries(before)) {
        if (!nativeNames.includes(name)) assert.strictEqual(after[name], bytes, `${name} unchanged`);
      }
      await page.evaluate((n) => window.kro.removeFile(n), bad.name);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
}

test('an upload over the size limit is refused with a line that says so', async () => {
  const dir = s.scratch('big');
  try {
    const big = path.join(dir, 'HUGE.DAT');
    fs.writeFileSync(big, Buffer.alloc(FileLimit + 1, 7));
    fs.writeFileSync(path.join(dir, 'SMALL.DAT'), Buffer.alloc(11138, 3));
    await upload([big, path.join(dir, 'SMALL.DAT')]);
    const text = await page.evaluate(() => window.kro.consoleText());
    assert.ok(text.includes(`HUGE.DAT was not taken: ${FileLimit + 1} bytes, more than the page takes (${FileLimit} bytes)`), text.slice(-300));
    const names = (await page.evaluate(() => window.kro.listFiles())).map((f) => f.name);
    assert.ok(!names.includes('HUGE.DAT'));
    assert.ok(names.includes('SMALL.DAT'), 'the file within the limit is taken');
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

test('a folder too large for a run\'s copy is refused whole; a file over the limit is left out', async () => {
  const RunLimit = 64 * 1024 * 1024;
  await page.evaluate(async (limit) => {
    const root = await navigator.storage.getDirectory();
    const big = await root.getDirectoryHandle('big-folder', { create: true });
    const put = async (name, size) => {
      const w = await (await big.getFileHandle(name, { create: true })).createWritable();
      await w.write(new Uint8Array(size));
      await w.close();
    };
    await put('HUGE.BIN', limit + 1);  // over the page's limit for one file: left out
    await window.kro.useFolder(big, 'big-folder');
  }, FileLimit);
  assert.strictEqual(await page.evaluate(() => window.kro.run('picpak LIST')), 0);
  assert.ok((await page.evaluate(() => window.kro.consoleText())).includes(
    `HUGE.BIN is left out of the run: ${FileLimit + 1} bytes, more than the page takes (${FileLimit} bytes)`));
  const sizes = [15, 15, 15, 15, 5].map((mb) => mb * 1024 * 1024);
  await page.evaluate(async (list) => {
    for (let i = 0; i < list.length; ++i) await window.kro.putFile(`PART${i}.BIN`, new Uint8Array(list[i]));
  }, sizes);
  const total = sizes.reduce((a, b) => a + b, 0) + 2850;  // and the library LIST made
  const before = (await page.evaluate(() => window.kro.listFiles())).map((f) => `${f.name} ${f.size}`);
  assert.strictEqual(await page.evaluate(() => window.kro.run('picpak LIST')), 126);
  assert.strictEqual(await s.lastRunConsole(page),
    `HUGE.BIN is left out of the run: ${FileLimit + 1} bytes, more than the page takes (${FileLimit} bytes)\n` +
    `The working folder holds ${total} bytes in files, more than a run takes (${RunLimit} bytes): open a smaller folder\n`);
  assert.deepStrictEqual((await page.evaluate(() => window.kro.listFiles())).map((f) => `${f.name} ${f.size}`), before);
  await page.evaluate(() => window.kro.useWorkspace());
});
