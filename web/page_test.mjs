// The web page in Debian's chromium, headless, driven by puppeteer-core:
// exports byte-identical to `zelvanor --export`, the bar growing, Escape
// while rendering, playback to the end and stops during it, bad scores.
// Usage: node page_test.mjs SITE_DIR NATIVE_BUILD_DIR
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const [siteArg, nativeBuild] = process.argv.slice(2);
const site = path.resolve(siteArg);
const zelvanor = path.resolve(nativeBuild, 'zelvanor');
const scoreTool = path.resolve(nativeBuild, 'zelvanor-score');
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zelvanor-web-'));

// --- score fixtures -------------------------------------------------------

// Records [tick, cmd, param]: cmd 0-7 fret, 8-15 harmonic, 16-23 pluck (string in the low bits).
function scoreBytes(records, trailing = []) {
  const b = Buffer.alloc(records.length * 4 + trailing.length);
  records.forEach(([tick, cmd, param], i) => {
    b.writeInt16LE(tick, 4 * i);
    b[4 * i + 2] = cmd;
    b[4 * i + 3] = param;
  });
  Buffer.from(trailing).copy(b, records.length * 4);
  return b;
}
const pluck = (tick, s, point, amp) => [tick, 16 + s, point * 16 + amp];

function fixture(name, contents) {
  const file = path.join(work, name);
  fs.writeFileSync(file, contents);
  return file;
}

// --- the native program, the reference ------------------------------------

function nativeExport(scoreFile) {
  const out = path.join(work, 'native.wav');
  const args = scoreFile ? ['--score', scoreFile, '--export', out] : ['--export', out];
  execFileSync(zelvanor, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  return fs.readFileSync(out);
}

// The line the program prints for a score it refuses, run on the file by its
// bare name as the page names it.
function nativeMessage(scoreFile) {
  const r = spawnSync(zelvanor, ['--score', path.basename(scoreFile), '--export', 'x.wav'], {
    cwd: path.dirname(scoreFile),
    encoding: 'utf8',
  });
  if (r.status !== 2) throw new Error(`zelvanor took ${scoreFile}: ${r.stderr}`);
  return r.stderr.trimEnd();
}

// --- the page, its server and the browser ----------------------------------

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};
const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname.replace(/\/$/, '/index.html');
  const file = path.join(site, path.normalize(name));
  if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
  fs.createReadStream(file).pipe(res);
});
await new Promise((r) => server.listen(0, '127.0.0.1', r));
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
});

// Every AudioBufferSourceNode start and stop the page makes, with the time
// and the buffer handed to WebAudio.
function recordPlayback() {
  window.playback = [];
  const start = AudioBufferSourceNode.prototype.start;
  const stop = AudioBufferSourceNode.prototype.stop;
  AudioBufferSourceNode.prototype.start = function (...a) {
    const entry = { buffer: this.buffer, started: performance.now(), stopped: null, ended: null };
    window.playback.push(entry);
    this.addEventListener('ended', () => (entry.ended = performance.now()));
    this.entry = entry;
    return start.apply(this, a);
  };
  AudioBufferSourceNode.prototype.stop = function (...a) {
    if (this.entry) this.entry.stopped = performance.now();
    return stop.apply(this, a);
  };
}

async function openPage() {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'deny' });
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.evaluateOnNewDocument(recordPlayback);
  await page.goto(url);
  await page.waitForSelector('body[data-phase="idle"]');
  return page;
}

async function choose(page, file) {
  const before = await page.$eval('#message', (m) => m.textContent);
  const input = await page.$('#score');
  await input.uploadFile(file);
  await page.waitForFunction(
    (name, before) =>
      document.getElementById('score-name').textContent === name ||
      document.getElementById('message').textContent !== before,
    {},
    path.basename(file),
    before,
  );
}

const phase = (page, p, timeout = 60000) =>
  page.waitForSelector(`body[data-phase="${p}"]`, { timeout });
const barWidth = (page) => page.$eval('#bar', (b) => b.getBoundingClientRect().width);

// The bytes behind the "save as WAV" link, after a render for it.
async function savedWav(page) {
  await page.click('#save');
  await page.waitForFunction(() => document.getElementById('save').href.startsWith('blob:'), {
    timeout: 120000,
  });
  await phase(page, 'idle');
  const b64 = await page.$eval('#save', async (a) => {
    const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return btoa(s);
  });
  return Buffer.from(b64, 'base64');
}

// Green pixels, RGB(0, 192, 0) exactly, along the middle row of the area.
async function greenPixels(page) {
  const png = await (await page.$('#area')).screenshot({ encoding: 'base64' });
  return page.evaluate(async (png) => {
    const img = await createImageBitmap(await (await fetch(`data:image/png;base64,${png}`)).blob());
    const c = new OffscreenCanvas(img.width, img.height);
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const row = g.getImageData(0, Math.floor(img.height / 2), img.width, 1).data;
    let n = 0;
    for (let i = 0; i < row.length; i += 4) n += row[i] === 0 && row[i + 1] === 192 && row[i + 2] === 0;
    return n;
  }, png);
}

// --- the tests --------------------------------------------------------------

const tests = [];
const test = (name, fn) => tests.push({ name, fn });
const assert = (ok, what) => {
  if (!ok) throw new Error(what);
};

test('the page exports the same bytes as zelvanor --export', async () => {
  const text = fixture(
    'chord.txt',
    '# a chord, one string muted\n0 fret 1 3\n0 pluck 1 point 4 amp 7\n0 pluck 6 point 2 amp 5\n' +
      '2 mute 3\n3 harmonic 5 12\n3 pluck 5 point 8 amp 9\n 8 raw cmd 30 param 0\n',
  );
  const compiled = path.join(work, 'chord.bin');
  execFileSync(scoreTool, ['compile', text, compiled]);
  const cases = [
    { name: 'the piece', file: null, reference: null },
    { name: 'a text score', file: text, reference: compiled },
    {
      name: 'records out of order, bent string, trailing bytes',
      file: fixture(
        'odd.bin',
        scoreBytes(
          [[0, 4, 2], pluck(0, 4, 3, 6), [46, 12, 4], pluck(48, 4, 5, 7), [20, 24, 0], pluck(49, 2, 15, 15), [90, 2, 255]],
          [1, 2, 3],
        ),
      ),
    },
    { name: 'the shortest score', file: fixture('short.bin', scoreBytes([pluck(-4, 3, 1, 0)])) },
  ];
  const page = await openPage();
  for (const c of cases) {
    if (c.file) await choose(page, c.file);
    const got = await savedWav(page);
    const want = nativeExport(c.reference ?? c.file);
    assert(got.equals(want), `${c.name}: ${got.length} bytes differ from zelvanor's ${want.length}`);
    if (!c.file) {
      // Pinned as well, where every build's test finds the sum (tests/lib.sh).
      const lib = fs.readFileSync(new URL('../tests/lib.sh', import.meta.url), 'utf8');
      const pinned = lib.match(/\[built-in\]=([0-9a-f]{64})/)[1];
      const sum = createHash('sha256').update(got).digest('hex');
      assert(sum === pinned, `the piece: SHA-256 ${sum}, pinned ${pinned}`);
    }
    if (!c.file) console.log(`  the piece rendered in ${await page.$eval('body', (b) => b.dataset.renderMs)} ms`);
  }
  await page.close();
});

test('the bar grows while rendering; Escape stops it and nothing plays', async () => {
  // Long enough (about 3 minutes of music, many seconds of rendering) to catch while rendering.
  const long = fixture('long.bin', scoreBytes([pluck(0, 1, 4, 7), [3000, 24, 0]]));
  const page = await openPage();
  await choose(page, long);
  const look = await page.evaluate(() => {
    const r = document.getElementById('area').getBoundingClientRect();
    return { caption: document.getElementById('caption').textContent, w: r.width, h: r.height };
  });
  assert(look.caption === '"Zelvanor" by Tobrenk' && look.w === 318 && look.h === 29, JSON.stringify(look));
  assert((await barWidth(page)) === 2, 'the bar starts 2 pixels wide');
  await page.click('#play');
  await page.waitForFunction(() => document.getElementById('bar').getBoundingClientRect().width >= 20);
  const early = await greenPixels(page);
  await page.waitForFunction(() => document.getElementById('bar').getBoundingClientRect().width >= 60);
  const later = await greenPixels(page);
  assert(early >= 20 && later >= 60 && later > early, `the bar grows: ${early} then ${later} pixels`);
  await page.keyboard.press('Escape');
  await phase(page, 'idle', 5000);
  await new Promise((r) => setTimeout(r, 500));
  assert((await page.evaluate(() => window.playback.length)) === 0, 'no sound after Escape');
  assert((await barWidth(page)) === 2, 'the bar is back to its start');
  assert((await page.$eval('#save', (a) => a.href.endsWith('#'))), 'nothing to save');
  await page.close();
});

test('playback runs to the end with the frames of the WAV file, then the page is idle', async () => {
  const short = fixture('twelve.bin', scoreBytes([pluck(0, 2, 3, 7), pluck(3, 5, 6, 4), [12, 24, 0]]));
  const page = await openPage();
  await choose(page, short);
  await page.click('#play');
  await phase(page, 'playing');
  await phase(page, 'idle', 30000);
  const run = await page.evaluate(async () => {
    const p = window.playback;
    const starts = p.length;
    const wav = await (await fetch(document.getElementById('save').href)).arrayBuffer();
    // What WebAudio plays of the buffer, rendered offline, against the file's frames.
    const buffer = p[0].buffer;
    const ctx = new OfflineAudioContext(2, buffer.length, buffer.sampleRate);
    const src = ctx.createBufferSource();
    src.buffer = buffer;
    src.connect(ctx.destination);
    src.start();
    const out = await ctx.startRendering();
    const v = new DataView(wav);
    let same = out.length === (wav.byteLength - 44) / 4;
    for (let i = 0; same && i < out.length; i++) {
      same = out.getChannelData(0)[i] === v.getInt16(44 + 4 * i, true) / 32768 &&
        out.getChannelData(1)[i] === v.getInt16(46 + 4 * i, true) / 32768;
    }
    return { starts, ended: p[0].ended !== null, same, rate: buffer.sampleRate };
  });
  assert(run.starts === 1 && run.ended, `played once to its end: ${JSON.stringify(run)}`);
  assert(run.same && run.rate === 44100, 'WebAudio gets exactly the frames of the WAV file');
  assert((await barWidth(page)) === 2 && !(await page.$eval('#play', (b) => b.disabled)), 'back to the start');
  await page.close();
});

test('a stop during playback ends it at the next poll; a late stop lets about 3 s be heard', async () => {
  // About 9.5 seconds of music: a stop that were missed would let it all be heard.
  const nine = fixture('nine.bin', scoreBytes([pluck(0, 6, 2, 7), [132, 24, 0]]));
  const cases = [
    { name: 'stop after 4 s of playback', wait: 4000, heardAtLeast: 4000, heardAtMost: 6000 },
    { name: 'stop as playback starts', wait: 0, heardAtLeast: 3000, heardAtMost: 5000 },
  ];
  const page = await openPage();
  await choose(page, nine);
  for (const c of cases) {
    await page.evaluate(() => (window.playback = []));
    await page.click('#play');
    await phase(page, 'playing');
    if (c.wait) await page.waitForFunction(() => window.playback.length === 1);
    await new Promise((r) => setTimeout(r, c.wait));
    await page.keyboard.press('Escape');
    await phase(page, 'idle', 15000);
    const p = await page.evaluate(() => window.playback.map(({ started, stopped, ended }) => ({ started, stopped, ended })));
    assert(p.length === 1 && p[0].stopped !== null, `${c.name}: played and stopped once`);
    const heard = p[0].stopped - p[0].started;
    assert(heard >= c.heardAtLeast && heard < c.heardAtMost, `${c.name}: heard for ${heard.toFixed(0)} ms`);
  }
  await page.close();
});

test('a bad score shows the same message as zelvanor', async () => {
  const cases = [
    fixture('string-7.bin', scoreBytes([pluck(0, 1, 4, 7), [0, 7, 3], [0, 24, 0]])),
    fixture('three-bytes.bin', Buffer.from([1, 2, 3])),
    fixture('pluck-point-0.bin', scoreBytes([pluck(0, 1, 0, 7), [0, 24, 0]])),
    fixture('too-short.bin', scoreBytes([pluck(-5, 1, 4, 7)])),
  ];
  const page = await openPage();
  for (const file of cases) {
    await choose(page, file);
    const shown = await page.$eval('#message', (m) => m.textContent);
    const want = nativeMessage(file);
    assert(shown === want, `${path.basename(file)}: page says "${shown}", zelvanor "${want}"`);
    assert((await page.$eval('#score-name', (s) => s.textContent)) === 'the piece', 'the piece stays chosen');
  }
  // A text score that does not compile: the score tool's line, as zelvanor's.
  const text = fixture('bad.txt', '0 pluck 1 point 4 amp 7\n1 fret 9 2\n');
  const tool = spawnSync(scoreTool, ['compile', 'bad.txt', 'bad.out'], { cwd: work, encoding: 'utf8' });
  await choose(page, text);
  const shown = await page.$eval('#message', (m) => m.textContent);
  assert(shown === tool.stderr.trimEnd().replace(/^zelvanor-score:/, 'zelvanor:'), `bad.txt: "${shown}"`);
  await page.close();
});

// --- run them ---------------------------------------------------------------

let failed = 0;
try {
  for (const t of tests) {
    const start = Date.now();
    try {
      await t.fn();
      console.log(`ok   ${t.name} (${((Date.now() - start) / 1000).toFixed(1)} s)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${t.name}\n     ${e.stack ?? e}`);
    }
  }
} finally {
  await browser.close();
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
}
console.log(failed ? `${failed} of ${tests.length} web tests failed` : `all ${tests.length} web tests passed`);
process.exit(failed ? 1 : 0);
