// The page's timings, measured in Debian's chromium, headless: how long the
// page takes to be ready, and from a click on Play to the start of the sound,
// for the first, second and third Play in one page, for the built-in piece
// and for a dropped text score (the piece's own text). Each round opens a
// fresh page; the median and the range over the rounds are printed with the
// machine's load, since a busy shared machine moves these figures.
// Not a test: nothing here passes or fails on time.
//
//   node web/speed.mjs SITE_DIR [--rounds N] [--score FILE]
import os from 'node:os';
import path from 'node:path';
import { choose, launchBrowser, phase, serve } from './harness.mjs';

const args = process.argv.slice(2);
const site = path.resolve(args[0] ?? 'build-web/web/site');
let rounds = 3;
let dropped = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../resources/zelvanor-score.txt');
for (let i = 1; i < args.length; i += 2) {
  if (args[i] === '--rounds') rounds = Number(args[i + 1]);
  else if (args[i] === '--score') dropped = path.resolve(args[i + 1]);
  else {
    console.error('usage: node web/speed.mjs SITE_DIR [--rounds N] [--score FILE]');
    process.exit(2);
  }
}

// Marks the moment the page hands the first frame to WebAudio: a buffer
// source started, or the page's own mark when it streams the frames.
function markSound() {
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function (...a) {
    window.soundAt ??= performance.now();
    return start.apply(this, a);
  };
}

const { server, url } = await serve(site);
const browser = await launchBrowser();

// One click on Play: the time to sound in ms, then a stop once it plays.
async function clickToSound(page) {
  await page.evaluate(() => {
    window.soundAt = undefined;
    delete document.body.dataset.soundAt;
    window.clickAt = performance.now();
    document.getElementById('play').click();
  });
  await page.waitForFunction(() => window.soundAt !== undefined || document.body.dataset.soundAt, {
    timeout: 120000,
    polling: 10,
  });
  const ms = await page.evaluate(
    () => (window.soundAt ?? Number(document.body.dataset.soundAt)) - window.clickAt,
  );
  await page.keyboard.press('Escape');
  await phase(page, 'idle', 30000);
  return ms;
}

const figures = {};
const add = (name, v) => (figures[name] ??= []).push(v);
const loads = [];
for (let round = 0; round < rounds; round++) {
  for (const which of ['the piece', 'a dropped text score']) {
    loads.push(os.loadavg()[0]);
    const page = await browser.newPage();
    await page.evaluateOnNewDocument(markSound);
    const t0 = Date.now();
    await page.goto(url);
    await phase(page, 'idle');
    add(`${which}: page ready`, Date.now() - t0);
    if (which !== 'the piece') await choose(page, dropped);
    for (const n of ['first', 'second', 'third']) add(`${which}: ${n} Play to sound`, await clickToSound(page));
    await page.close();
  }
}
await browser.close();
server.close();

const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
console.log(`${os.cpus().length} cores, load average ${Math.min(...loads).toFixed(2)}-${Math.max(...loads).toFixed(2)} while measuring, ${rounds} rounds`);
for (const [name, v] of Object.entries(figures)) {
  const s = (x) => (x / 1000).toFixed(2);
  console.log(`${name.padEnd(44)} ${s(median(v))} s  (${s(Math.min(...v))}-${s(Math.max(...v))})`);
}
