// The web page in Debian's chromium, headless, driven by puppeteer-core:
// exports byte-identical to `zelvanor --export`, the bar growing, Escape
// while rendering and while the player's script is slow to come, playback to
// the end and stops during it, a render that falls behind or fails during it,
// bad scores; the roll, its playhead against the WebAudio clock, playing from
// a click on it, and the page on a phone's narrow screen.
// Usage: [WEB_TEST=text] node page_test.mjs SITE_DIR NATIVE_BUILD_DIR
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { choose, launchBrowser, phase, rollShown, serve } from './harness.mjs';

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

// A MIDI file of one track a part: [name bytes, channel 1-16, program or
// null, keys played a beat each]; 96 ticks a beat at the default tempo.
function midiBytes(parts) {
  const tracks = parts.map(([name, channel, program, keys]) => {
    const c = channel - 1;
    const events = [0, 0xff, 0x03, name.length, ...name];
    if (program !== null) events.push(0, 0xc0 | c, program);
    for (const k of keys) events.push(0, 0x90 | c, k, 90, 96, 0x80 | c, k, 0);
    events.push(0, 0xff, 0x2f, 0);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(events.length);
    return Buffer.concat([Buffer.from('MTrk'), length, Buffer.from(events)]);
  });
  const header = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 1, 0, tracks.length, 0, 96]);
  return Buffer.concat([header, ...tracks]);
}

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

const { server, url } = await serve(site);
const browser = await launchBrowser();

// Every player the page makes (an AudioWorkletNode): when it was made and
// stopped, when its first frame played (context time) and when it ended,
// every message the page handed it, frames copied, and the last it sent.
function recordPlayback() {
  window.playback = [];
  const Native = AudioWorkletNode;
  window.AudioWorkletNode = class extends Native {
    constructor(context, name, options) {
      const { total, frames } = options.processorOptions;
      const messages = [{ total }, ...frames.map((f) => ({ frames: f.slice(0) }))];
      super(context, name, options);
      const entry = { started: performance.now(), stopped: null, ended: null, contextStart: null, messages, last: null };
      entry.context = this.context;
      window.playback.push(entry);
      const post = this.port.postMessage.bind(this.port);
      this.port.postMessage = (m, transfer) => {
        if (m.stop) entry.stopped = performance.now();
        entry.messages.push(m.frames ? { frames: m.frames.slice(0) } : m);
        return post(m, transfer);
      };
      this.port.addEventListener('message', ({ data }) => {
        entry.last = { ...data, at: performance.now() };
        if (data.started !== undefined) entry.contextStart = data.started;
        if (data.ended) entry.ended = performance.now();
      });
    }
  };
}

// A fresh page, idle, from the test's server or from `from`.
async function openPage(from = url) {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Browser.setDownloadBehavior', { behavior: 'deny' });
  page.on('pageerror', (e) => console.log(`page error: ${e.message}`));
  await page.evaluateOnNewDocument(recordPlayback);
  await page.goto(from);
  await page.waitForSelector('body[data-phase="idle"]');
  return page;
}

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

// WEB_TEST=text runs only the tests whose names contain it.
const tests = [];
const test = (name, fn) => (name.includes(process.env.WEB_TEST ?? '') ? tests.push({ name, fn }) : 0);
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

// What WebAudio played of a player's frames against the saved WAV file
// from frame `from`: the page's messages to the player run through the same
// worklet in an OfflineAudioContext, and its output, from its first frame
// for `frames` frames (all when null), is compared with the file's.
async function playedAgainstWav(page, from = 0, frames = null) {
  return page.evaluate(
    async (from, frames) => {
      const { messages } = window.playback[0];
      const total = messages.find((m) => m.total !== undefined).total;
      const ctx = new OfflineAudioContext(2, total + 4096, 44100);
      await ctx.audioWorklet.addModule('player.js');
      // Every frame handed over, given to the player as it is made: rendering
      // offline, it must not wait for messages.
      const handed = messages.filter((m) => m.frames).map((m) => m.frames.slice(0));
      const node = new AudioWorkletNode(ctx, 'frame-player', {
        numberOfInputs: 0,
        outputChannelCount: [2],
        processorOptions: { total, frames: handed },
      });
      const started = new Promise((r) =>
        node.port.addEventListener('message', ({ data }) => data.started !== undefined && r(data.started)),
      );
      node.port.start();
      node.connect(ctx.destination);
      const out = await ctx.startRendering();
      const first = Math.round((await started) * 44100);
      const wav = new DataView(await (await fetch(document.getElementById('save').href)).arrayBuffer());
      const wavFrames = (wav.byteLength - 44) / 4 - from;
      const [l, r] = [out.getChannelData(0), out.getChannelData(1)];
      const n = frames ?? total;
      for (let i = 0; i < n; i++) {
        const at = 44 + 4 * (from + i);
        if (l[first + i] !== wav.getInt16(at, true) / 32768 || r[first + i] !== wav.getInt16(at + 2, true) / 32768) {
          return { total, wavFrames, differsAt: i };
        }
      }
      return { total, wavFrames, differsAt: -1 };
    },
    from,
    frames,
  );
}

test('Escape while rendering stops it and nothing plays; then the bar grows while the sound plays', async () => {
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
  // Escape in the same moment as the click: the render is far from ahead of playback.
  await page.evaluate(() => {
    document.getElementById('play').click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
  });
  await phase(page, 'idle', 5000);
  await new Promise((r) => setTimeout(r, 500));
  assert((await page.evaluate(() => window.playback.length)) === 0, 'no sound after Escape');
  assert((await barWidth(page)) === 2, 'the bar is back to its start');
  assert((await page.$eval('#save', (a) => a.href.endsWith('#'))), 'nothing to save');

  // Play renders again from the start; the sound begins long before the
  // render is done, and the bar goes on growing under it.
  await page.click('#play');
  await page.waitForFunction(() => window.playback.length === 1, { timeout: 30000 });
  const atSound = await barWidth(page);
  await page.waitForFunction(() => document.getElementById('bar').getBoundingClientRect().width >= 20);
  const early = await greenPixels(page);
  await page.waitForFunction(() => document.getElementById('bar').getBoundingClientRect().width >= 60, { timeout: 60000 });
  const later = await greenPixels(page);
  assert(atSound < 318, `the sound began before the render was done (bar ${atSound} pixels)`);
  assert(early >= 20 && later >= 60 && later > early, `the bar grows: ${early} then ${later} pixels`);
  assert((await page.$eval('body', (b) => b.dataset.phase)) === 'playing', 'it grew while playing');
  await page.keyboard.press('Escape');
  await phase(page, 'idle', 5000);
  assert((await barWidth(page)) === 2, 'the bar is back to its start');
  await page.close();
});

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A server of the site whose render worker runs `each`, JavaScript that may
// use `made` and `total` (frames this render has made, and makes in all),
// after each piece of frames it hands on.
function serveWorkerThat(each) {
  const worker = (text) => `${text}
{
  const [begin, post] = [self.postBegin, self.postFrames];
  let made = 0;
  let total = 0;
  self.postBegin = (frames) => {
    [made, total] = [0, frames];
    begin(frames);
  };
  self.postFrames = (data, frames) => {
    post(data, frames);
    made += frames;
    ${each}
  };
}`;
  return serve(site, async (name, text) => (name === 'worker.js' ? worker(text()) : null));
}

test('a stop before the sound, while the player\'s script is slow to come, plays nothing', async () => {
  // A render done before Play, and one still going at the stop, but far
  // enough ahead that playback would begin: either way the run waits for
  // the player's script, which the test holds back as a slow connection would.
  const cases = [
    {
      name: 'the render done',
      file: fixture('twelve.bin', scoreBytes([pluck(0, 2, 3, 7), pluck(3, 5, 6, 4), [12, 24, 0]])),
      before: (page) => page.waitForFunction(() => document.getElementById('save').href.startsWith('blob:'), { timeout: 60000 }),
      after: () => sleep(300),
    },
    {
      name: 'the render ahead of playback',
      file: fixture('long.bin', scoreBytes([pluck(0, 1, 4, 7), [3000, 24, 0]])),
      before: () => null,
      // About 4 s of the performance rendered: 1 s ahead is enough to play.
      after: (page) => page.waitForFunction(() => document.getElementById('bar').getBoundingClientRect().width >= 8, { timeout: 30000 }),
    },
  ];
  for (const c of cases) {
    let release;
    const released = new Promise((r) => (release = r));
    const slow = await serve(site, async (name) => (name === 'player.js' ? released.then(() => null) : null));
    const page = await openPage(slow.url);
    await choose(page, c.file);
    await c.before(page);
    await page.click('#play');
    await c.after(page);
    await page.keyboard.press('Escape');
    // Back at once, the script still held back.
    await phase(page, 'idle', 5000);
    const state = await page.evaluate(() => ({
      play: !document.getElementById('play').disabled,
      bar: document.getElementById('bar').getBoundingClientRect().width,
    }));
    assert(state.play && state.bar === 2, `${c.name}: after the stop ${JSON.stringify(state)}`);
    // The script comes: the stopped run stays stopped.
    release();
    await sleep(3000);
    const after = await page.evaluate(() => ({ phase: document.body.dataset.phase, players: window.playback.length }));
    assert(after.phase === 'idle' && after.players === 0, `${c.name}: once the script came ${JSON.stringify(after)}`);
    // The next Play sounds.
    await page.click('#play');
    await page.waitForFunction(() => window.playback.length === 1, { timeout: 30000 });
    await page.keyboard.press('Escape');
    await phase(page, 'idle', 10000);
    await page.close();
    slow.server.close();
  }
});

test('a render that fails while the sound plays ends the run with its message', async () => {
  // The worker fails, as a core that traps would, once a render has made
  // 20 s of the performance. The render that fails is one that waited for
  // its worker's core: a stop while rendering ends the worker, and a click
  // on the roll at once starts the next render on a new one. It plays from
  // 12 s, so the sound begins well before the failure (the render needs 1 s
  // in hand) and runs out of frames 8 s in; no more come. The render stands
  // still for 3 s at 14 s, so the sound has begun before the failure however
  // fast the machine renders the 6 s between.
  const failure = await serveWorkerThat(`
    if (made >= ${20 * 44100}) throw new Error('the test ends the render here');
    if (made >= ${14 * 44100} && made - frames < ${14 * 44100}) {
      const until = performance.now() + 3000;
      while (performance.now() < until);
    }`);
  const page = await openPage(failure.url);
  await choose(page, fixture('long.bin', scoreBytes([pluck(0, 1, 4, 7), [3000, 24, 0]])));
  await page.evaluate(() => {
    document.getElementById('play').click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    const img = document.getElementById('roll-img');
    const x = img.getBoundingClientRect().left + roll.left + 12 * 44100 * roll.pxPerSample;
    img.dispatchEvent(new MouseEvent('click', { clientX: x, clientY: img.getBoundingClientRect().top + 5, bubbles: true }));
  });
  await page.waitForFunction(() => window.playback.length === 1, { timeout: 60000 });
  await phase(page, 'idle', 30000);
  const end = await page.evaluate(() => ({
    message: document.getElementById('message').textContent,
    play: !document.getElementById('play').disabled,
    stopped: window.playback[0].stopped !== null,
    from: Number(document.body.dataset.playFrom) / 44100,
  }));
  assert(end.message.startsWith("zelvanor: the web page's core failed") && end.play && end.stopped && Math.abs(end.from - 12) < 0.5,
    `the run ended with the render's failure: ${JSON.stringify(end)}`);
  await page.close();
  failure.server.close();
});

test('while a render that fell behind catches up, the sound waits, and the playhead and the time with it', async () => {
  // The worker stands still for 6 s once a render of the long score has made
  // 4 s of it, as on a very busy computer; the sound, begun with a second or
  // two in hand, runs out of frames meanwhile. A stop while rendering and
  // Play at once start that render afresh as the run begins.
  const slow = await serveWorkerThat(`
    if (total > ${100 * 44100} && made >= ${4 * 44100} && made - frames < ${4 * 44100}) {
      const until = performance.now() + 6000;
      while (performance.now() < until);
    }`);
  const page = await openPage(slow.url);
  await choose(page, fixture('long.bin', scoreBytes([pluck(0, 1, 4, 7), [3000, 24, 0]])));
  await page.evaluate(() => {
    document.getElementById('play').click();
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    document.getElementById('play').click();
  });
  await page.waitForFunction(() => window.playback.length === 1, { timeout: 30000 });
  // The playhead's frame, every 100 ms, with the player's last word.
  const seen = [];
  while (seen.length < 150 && seen.at(-1)?.last?.resumed === undefined) {
    await sleep(100);
    seen.push(await page.evaluate(() => ({
      frame: Number(document.getElementById('playhead').dataset.frame),
      time: document.getElementById('time').textContent,
      now: performance.now(),
      last: window.playback[0].last,
    })));
  }
  const stalled = seen.filter((s) => s.last?.stalled !== undefined && s.now - s.last.at > 200);
  assert(stalled.length > 0, `the sound never waited: ${JSON.stringify(seen.at(-1))}`);
  for (const s of stalled) {
    assert(Math.abs(s.frame - s.last.stalled) <= 4410 && s.time === `0:0${Math.floor(s.last.stalled / 44100)} / 3:24`,
      `the playhead at frame ${s.frame} (${s.time}) while the sound waits at ${s.last.stalled}`);
  }
  assert(seen.at(-1).last?.resumed !== undefined, 'the sound went on once the frames came');
  await page.waitForFunction((f) => Number(document.getElementById('playhead').dataset.frame) > f + 44100, {}, stalled.at(-1).frame);
  await page.keyboard.press('Escape');
  await phase(page, 'idle', 10000);
  await page.close();
  slow.server.close();
});

test('playback runs to the end with the frames of the WAV file, then the page is idle', async () => {
  const short = fixture('twelve.bin', scoreBytes([pluck(0, 2, 3, 7), pluck(3, 5, 6, 4), [12, 24, 0]]));
  const page = await openPage();
  await choose(page, short);
  await page.click('#play');
  await phase(page, 'playing');
  await phase(page, 'idle', 30000);
  const run = await page.evaluate(() => ({
    starts: window.playback.length,
    ended: window.playback[0].ended !== null,
    rate: window.playback[0].context.sampleRate,
  }));
  assert(run.starts === 1 && run.ended, `played once to its end: ${JSON.stringify(run)}`);
  const played = await playedAgainstWav(page);
  assert(run.rate === 44100 && played.total === played.wavFrames && played.differsAt === -1,
    `WebAudio gets exactly the frames of the WAV file: ${JSON.stringify(played)}`);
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

test('the playhead follows the WebAudio clock and the time shows', async () => {
  const nine = fixture('nine.bin', scoreBytes([pluck(0, 6, 2, 7), [132, 24, 0]]));
  const page = await openPage();
  await choose(page, nine);
  await page.click('#play');
  await page.waitForFunction(() => window.playback.length === 1 && window.playback[0].contextStart !== null, { timeout: 30000 });
  const gaps = [];
  for (let i = 0; i < 6; i++) {
    await new Promise((r) => setTimeout(r, 400));
    const at = await page.evaluate(() => {
      const e = window.playback[0];
      // The playhead's middle on the roll, in pixels, and what the clock says.
      const head = document.getElementById('playhead').getBoundingClientRect();
      const img = document.getElementById('roll-img').getBoundingClientRect();
      return {
        x: head.left + head.width / 2 - img.left,
        clock: e.context.currentTime - e.contextStart,
        time: document.getElementById('time').textContent,
        left: roll.left,
        pxPerSample: roll.pxPerSample,
      };
    });
    const shown = (at.x - at.left) / at.pxPerSample / 44100;
    gaps.push(Math.abs(shown - at.clock));
    assert(/^0:0\d \/ 0:09$/.test(at.time), `the time reads "${at.time}"`);
  }
  assert(Math.max(...gaps) < 0.1, `playhead against the clock: ${gaps.map((g) => g.toFixed(3)).join(' ')} s`);
  await page.keyboard.press('Escape');
  await phase(page, 'idle', 10000);
  assert((await page.$eval('#time', (t) => t.textContent)) === '', 'no time shown when idle');
  await page.close();
});

test('a click on the roll plays the performance from there', async () => {
  const nine = fixture('nine.bin', scoreBytes([pluck(0, 6, 2, 7), [132, 24, 0]]));
  const page = await openPage();
  await choose(page, nine);
  const box = await page.evaluate(() => {
    const r = document.getElementById('roll-img').getBoundingClientRect();
    return { x: r.left, y: r.top, h: r.height, left: roll.left, pxPerSample: roll.pxPerSample };
  });
  // Two seconds in, as the roll's time axis puts it.
  const x = box.left + 2 * 44100 * box.pxPerSample;
  await page.mouse.click(box.x + x, box.y + box.h / 2);
  await page.waitForFunction(() => window.playback.length === 1 && window.playback[0].contextStart !== null, { timeout: 30000 });
  const from = await page.$eval('body', (b) => Number(b.dataset.playFrom));
  const onePixel = 1 / box.pxPerSample;
  assert(Math.abs(from - 2 * 44100) <= onePixel, `plays from frame ${from}, not ${2 * 44100}`);
  assert(/^0:0[23] \/ 0:09$/.test(await page.$eval('#time', (t) => t.textContent)), 'the time starts at 0:02');
  await page.keyboard.press('Escape');
  await phase(page, 'idle', 10000);
  await page.waitForFunction(() => document.getElementById('save').href.startsWith('blob:'), { timeout: 30000 });
  // The sound is the whole performance's frames from there on; stopped
  // after about 3 s, what was handed over covers at least the first 2 s.
  const played = await playedAgainstWav(page, from, 2 * 44100);
  assert(played.total === played.wavFrames && played.differsAt === -1,
    `the excerpt is the WAV file from frame ${from}: ${JSON.stringify(played)}`);
  await page.close();
});

test('a dropped text score shows its roll, drawn by the core', async () => {
  const text = fixture('roll.txt', '0 fret 2 5\n0 pluck 2 point 4 amp 9\n6 pluck 4 point 3 amp 6\n10 mute 2\n30 raw cmd 30 param 0\n');
  const compiled = path.join(work, 'roll.bin');
  const svgFile = path.join(work, 'roll.svg');
  execFileSync(scoreTool, ['compile', text, compiled]);
  execFileSync(scoreTool, ['roll', compiled, svgFile, '--title', 'roll.txt']);
  const page = await openPage();
  await choose(page, text);
  const svg = await page.$eval('#roll-img', async (img) => (await fetch(img.src)).text());
  // The page draws the score in one row; what is drawn is the score tool's.
  const tool = fs.readFileSync(svgFile, 'utf8');
  const count = (s, what) => s.split(what).length - 1;
  for (const what of ['class="note"', 'class="pluck"', 'class="mute"', '>roll.txt</text>']) {
    assert(count(svg, what) > 0 && count(svg, what) === count(tool, what), `${what}: ${count(svg, what)} on the page, ${count(tool, what)} from the tool`);
  }
  await page.close();
});

test('on a 360 pixels wide screen the roll scrolls sideways and the controls do not overlap', async () => {
  const page = await browser.newPage();
  await page.setViewport({ width: 360, height: 740, isMobile: true, hasTouch: true });
  await page.evaluateOnNewDocument(recordPlayback);
  await page.goto(url);
  await phase(page, 'idle');
  await rollShown(page);
  const shot = path.join(path.resolve(nativeBuild), 'web-360.png');
  await page.screenshot({ path: shot, fullPage: true });
  const layout = await page.evaluate(() => {
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return { id, left: r.left, right: r.right, top: r.top, bottom: r.bottom };
    };
    const rollBox = document.getElementById('roll-box');
    return {
      controls: ['window', 'play', 'stop', 'save', 'roll-box', 'score', 'score-name'].map(box),
      pageWidth: document.documentElement.scrollWidth,
      rollScrolls: rollBox.scrollWidth > rollBox.clientWidth,
    };
  });
  const c = layout.controls;
  for (const a of c) assert(a.left >= 0 && a.right <= 360 && a.right > a.left, `${a.id} within the screen: ${JSON.stringify(a)}`);
  for (let i = 0; i < c.length; i++)
    for (let j = i + 1; j < c.length; j++) {
      const [a, b] = [c[i], c[j]];
      const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      assert(apart, `${a.id} and ${b.id} overlap (screenshot ${shot})`);
    }
  assert(layout.pageWidth <= 360 && layout.rollScrolls, `page ${layout.pageWidth} px wide; the roll scrolls: ${layout.rollScrolls}`);
  // Usable: Play by touch starts the run.
  await page.tap('#play');
  await page.waitForFunction(() => window.playback.length === 1, { timeout: 30000 });
  await page.keyboard.press('Escape');
  await phase(page, 'idle', 10000);
  await page.close();
});

test('a MIDI file\'s parts: a box each, the default ticked, names as text; a change re-renders', async () => {
  const html = '<img src=x onerror="window.injected=1"><b>Lead</b>';
  const band = fixture(
    'parts.mid',
    midiBytes([
      [Buffer.from(html), 1, 24, [64, 67]], // Acoustic Guitar (nylon): the default
      [Buffer.from([0x46, 0x6c, 0x1b, 0x5b, 0x33, 0x31, 0x6d, 0xff]), 2, 73, [72]], // Flute
      [Buffer.from(''), 10, null, [36, 38, 36]],
    ]),
  );
  const page = await openPage();
  await choose(page, band);
  const shown = () =>
    page.evaluate(() => ({
      labels: [...document.querySelectorAll('#part-list label')].map((l) => l.textContent),
      ticked: [...document.querySelectorAll('#part-list input')].map((b) => b.checked),
      elements: document.querySelectorAll('#part-list img, #part-list b').length,
      injected: window.injected,
      roll: document.getElementById('roll-img').src,
      message: document.getElementById('message').textContent,
      play: document.getElementById('play').disabled,
    }));
  // The roll's notes, once the page has drawn the roll of the parts ticked.
  const rollNotes = async (before) => {
    await page.waitForFunction((b) => document.getElementById('roll-img').src !== b, {}, before);
    await phase(page, 'idle');
    await rollShown(page);
    const svg = await page.$eval('#roll-img', async (img) => (await fetch(img.src)).text());
    return svg.split('class="note"').length - 1;
  };
  const first = await shown();
  const want = [
    `${html} Acoustic Guitar (nylon), 2 notes`,
    'Fl\\x1B[31m\\xFF Flute, 1 note',
    'track 3 percussion, 3 notes',
  ];
  assert(JSON.stringify(first.labels) === JSON.stringify(want), `labels: ${JSON.stringify(first.labels)}`);
  assert(JSON.stringify(first.ticked) === '[true,false,false]', `ticked: ${first.ticked}`);
  assert(first.elements === 0 && first.injected === undefined, 'a name became HTML');
  assert((await rollNotes('')) === 2, 'the default: the guitar part\'s 2 notes');

  // Ticking the flute re-renders: its note on the roll, and what plays is
  // what zelvanor plays of those two parts.
  await page.click('#part-list li:nth-child(2) input');
  assert((await rollNotes(first.roll)) === 3, 'guitar and flute: 3 notes on the roll');
  const got = await savedWav(page);
  const mix = path.join(work, 'parts.wav');
  execFileSync(zelvanor, ['--score', band, '--track', '1,2', '--export', mix], { stdio: 'ignore' });
  assert(got.equals(fs.readFileSync(mix)), 'the page\'s WAV file is not that of --track 1,2');

  // None ticked: said plainly, nothing to play; one ticked again plays.
  await page.click('#part-list li:nth-child(1) input');
  await phase(page, 'idle');
  await page.click('#part-list li:nth-child(2) input');
  const none = await shown();
  assert(none.message === 'No part is ticked: tick the parts to play.' && none.play, `none ticked: ${JSON.stringify(none)}`);
  assert(await page.$eval('#roll-box', (b) => b.hidden), 'a roll shown with no part ticked');
  // From the keyboard, as a box is ticked without a mouse.
  await page.focus('#part-list li:nth-child(3) input');
  await page.keyboard.press('Space');
  assert((await rollNotes(none.roll)) === 3, 'the drums: 3 notes');
  const again = await shown();
  assert(!again.play && again.message === '', `playable again: ${JSON.stringify(again)}`);

  // A file of one part, or another kind, shows no list.
  await choose(page, fixture('one.mid', midiBytes([[Buffer.from('Solo'), 1, 24, [60]]])));
  assert(await page.$eval('#parts', (f) => f.hidden), 'a list for a file of one part');
  await page.close();
});

// --- run them ---------------------------------------------------------------

let failed = 0;
try {
  for (const t of tests) {
    const start = Date.now();
    try {
      try {
        await t.fn();
      } catch (e) {
        // A wait that timed out is tried once more on a fresh page, and said:
        // the cases that stub a slow or failing worker now and then wait for
        // good on a loaded machine (seen twice beside the check's other lane,
        // never on an idle one). Any other failure, or a second timeout, fails.
        if (e?.name !== 'TimeoutError') throw e;
        console.log(`     ${t.name}: timed out once (${e.message}); a second try`);
        await t.fn();
      }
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
