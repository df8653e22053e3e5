// What the browser tests and the timing script share: the site served from
// 127.0.0.1 on a free port, and Debian's chromium, headless, driven by
// puppeteer-core (never a downloaded browser).
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

const types = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.svg': 'image/svg+xml',
};

// Serves `site`; resolves with the server and the page's URL. `answer`,
// when given, is asked first with each file's name and a function that reads
// its text: it resolves with the text to serve in its place, or with null for
// the file as it stands, and may take its time, as a slow connection would.
export async function serve(site, answer = null) {
  const server = http.createServer(async (req, res) => {
    const name = new URL(req.url, 'http://x').pathname.replace(/\/$/, '/index.html');
    const file = path.join(site, path.normalize(name));
    if (!file.startsWith(site) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404).end();
      return;
    }
    const instead = answer ? await answer(path.basename(file), () => fs.readFileSync(file, 'utf8')) : null;
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] ?? 'application/octet-stream' });
    if (instead !== null) res.end(instead);
    else fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { server, url: `http://127.0.0.1:${server.address().port}/` };
}

// No sandbox (the tests may run as root), sound allowed without a gesture
// and muted: the machine has no sound card, and WebAudio still runs in real time.
export function launchBrowser() {
  return puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required', '--mute-audio'],
  });
}

export const phase = (page, p, timeout = 60000) =>
  page.waitForSelector(`body[data-phase="${p}"]`, { timeout });

// Chooses a score file through the page's file input, as a drop would, and
// waits until the page has taken it, and shows its roll, or said why not.
export async function choose(page, file) {
  const before = await page.$eval('#message', (m) => m.textContent);
  const input = await page.$('#score');
  await input.uploadFile(file);
  const outcome = await page.waitForFunction(
    (name, before) =>
      (document.getElementById('score-name').textContent === name && 'taken') ||
      (document.getElementById('message').textContent !== before && 'refused'),
    {},
    path.basename(file),
    before,
  );
  if ((await outcome.jsonValue()) === 'taken') await rollShown(page);
}

// Waits until the roll the page last chose is decoded and has its size: the
// page is idle, and takes a score, before its checker has drawn the roll.
export const rollShown = (page, timeout = 60000) =>
  page.waitForFunction(
    () => {
      const img = document.getElementById('roll-img');
      return img.src !== '' && img.complete && img.naturalWidth > 0;
    },
    { timeout },
  );
