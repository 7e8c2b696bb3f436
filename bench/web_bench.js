#!/usr/bin/env node
// The browser edition measured in headless Chromium on 127.0.0.1 (build-web/site): the
// site's compressed size, the time from opening the page to ready, SNAPPO's whole decode
// of the start-up bench's picture in the page against the native program run headless,
// and the page's main-thread load while a program waits for input.
//
//   tools/build-web.sh
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKRO_BENCH=ON -DKRO_TESTS=OFF
//   cmake --build build-bench -j6 --target bench_web_picture snappo dabbler picpak
//   (cd tests/web && npm ci) && node bench/web_bench.js [build-bench]
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const { spawnSync } = require('node:child_process');
const s = require('../tests/web/support.js');

const build = path.resolve(process.argv[2] || path.join(s.top, 'build-bench'));
const Rounds = 7;
const IdleSeconds = 5;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${x.toFixed(1)} ms`;

function sizes() {
  let raw = 0, gzip = 0, brotli = 0, programs = { raw: 0, gzip: 0, brotli: 0 };
  for (const name of fs.readdirSync(s.site)) {
    const bytes = fs.readFileSync(path.join(s.site, name));
    const g = zlib.gzipSync(bytes, { level: 9 }).length;
    const b = zlib.brotliCompressSync(bytes, { params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
    raw += bytes.length; gzip += g; brotli += b;
    if (name === 'kro.wasm' || name === 'kro.js') { programs.raw += bytes.length; programs.gzip += g; programs.brotli += b; }
    console.log(`  ${name.padEnd(14)} ${String(bytes.length).padStart(8)} bytes, gzip ${String(g).padStart(7)}, brotli ${String(b).padStart(7)}`);
  }
  console.log(`  programs (kro.wasm + kro.js): ${programs.raw} bytes, gzip ${programs.gzip} (${(programs.gzip / 1024).toFixed(0)} KB), brotli ${programs.brotli}`);
  console.log(`  whole site: ${raw} bytes, gzip ${gzip} (${(gzip / 1024).toFixed(0)} KB), brotli ${brotli}`);
}

async function main() {
  console.log('site size');
  sizes();
  const dir = s.scratch('bench');
  const made = spawnSync(path.join(build, 'bench', 'bench_web_picture'), [path.join(dir, 'pic.gif')]);
  if (made.status !== 0) throw new Error('bench_web_picture failed');
  const gif = fs.readFileSync(path.join(dir, 'pic.gif'));
  const { server, url } = await s.serve();
  const browser = await s.launch();
  try {
    // Opening the page: navigation start to the module ready and the workspace listed.
    const opens = [];
    for (let i = 0; i < Rounds; ++i) {
      const page = await browser.newPage();
      await page.setCacheEnabled(i === 0);
      await page.goto(url);
      opens.push(await page.evaluate(async () => { await window.kro.ready; return performance.now(); }));
      await page.close();
    }
    console.log(`page open to ready: median ${ms(median(opens))} of ${Rounds} (cache off), ${opens.map((x) => x.toFixed(0)).join(' ')}`);

    const page = await s.openPage(browser, url);
    await s.putFile(page, 'pic.gif', gif);
    const decodes = [];
    for (let i = 0; i < Rounds; ++i) {
      await page.evaluate(() => performance.clearMarks());
      const done = page.evaluate(() => window.kro.run('snappo'));
      await s.settled(page);
      await page.type('#command', 'pic.gif');
      await page.keyboard.press('Enter');
      await s.settled(page);
      decodes.push(await page.evaluate(() => {
        const open = performance.getEntriesByName('kro-screen-open')[0].startTime;
        return performance.getEntriesByName('kro-first-wait')[0].startTime - open;
      }));
      await page.keyboard.press('Escape');
      await done;
    }
    const native = nativeDecodeWith(path.join(build, 'bin'), dir);
    const inPage = median(decodes);
    console.log(`SNAPPO's decode of the start-up picture (${gif.length} bytes): page ${ms(inPage)} (screen open to first wait, median of ${Rounds}), native headless whole run ${ms(native)}: ${(inPage / native).toFixed(2)}x`);

    // The main thread's busy share while a program waits: Chromium's own task time.
    const cdp = await page.target().createCDPSession();
    await cdp.send('Performance.enable');
    const load = async (label, commandLine, input) => {
      const done = page.evaluate((c) => window.kro.run(c), commandLine);
      await s.settled(page);
      if (input) { await page.type('#command', input); await page.keyboard.press('Enter'); await s.settled(page); }
      const metric = async () => Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map((m) => [m.name, m.value]));
      const a = await metric();
      await new Promise((r) => setTimeout(r, IdleSeconds * 1000));
      const b = await metric();
      const share = (b.TaskDuration - a.TaskDuration) / (b.Timestamp - a.Timestamp);
      console.log(`main thread while ${label} waits: ${(100 * share).toFixed(2)}% (${IdleSeconds} s)`);
      await page.click('#close');
      await done;
    };
    await s.putFile(page, 'TILE.DAT', Buffer.alloc(11138, 0x33).fill(0, 0, 4).fill(180, 0, 1).fill(120, 2, 3));
    await load('DABBLER (mouse and key polls)', 'dabbler TILE.DAT');
    await load('SNAPPO (capture loop)', 'snappo', 'pic.gif');
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

function nativeDecodeWith(binDir, dir) {
  const times = [];
  fs.writeFileSync(path.join(dir, 'input.script'), 'type pic.gif\nkey enter\nkey esc\n');
  for (let i = 0; i < Rounds; ++i) {
    const started = process.hrtime.bigint();
    const r = spawnSync(path.join(binDir, 'snappo'), [], {
      cwd: dir, env: { ...process.env, KRO_VIDEO: 'headless', KRO_INPUT: path.join(dir, 'input.script') },
    });
    times.push(Number(process.hrtime.bigint() - started) / 1e6);
    if (r.status !== 0) throw new Error(`native snappo: ${r.stderr}`);
  }
  return median(times);
}

main().catch((e) => { console.error(e); process.exit(1); });
