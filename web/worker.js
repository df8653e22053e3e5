// The render worker: runs the core (zelvanor-core.js) off the page's thread.
// Messages in:  {type: 'check', name, bytes}          is the score playable?
//               {type: 'render', name, bytes, width}  render it (bytes null: the piece)
// Messages out: {type: 'ready', look}                 the window's caption and geometry
//               {type: 'bar', width}                   at every check point
//               {type: 'done', wav, ms} | {type: 'error', message}
// A stop while rendering ends the worker; the page starts a new one.
'use strict';
importScripts('zelvanor-core.js');

let core = null;
const queue = [];

// Called by the core at each check point of the render loop.
self.postBarWidth = (width) => postMessage({ type: 'bar', width });

// The score goes into the core's file system under the file's own name, so
// a message about it names the file as the desktop program would.
function putScore(name, bytes) {
  if (bytes === null) return '';
  const safe = /^[^/]+$/.test(name) && name !== '.' && name !== '..' ? name : 'score';
  core.FS.mkdirTree('/scores');
  core.FS.chdir('/scores');
  core.FS.writeFile(safe, new Uint8Array(bytes));
  return safe;
}

function callWithPath(fn, path, ...rest) {
  const size = core.lengthBytesUTF8(path) + 1;
  const p = core._malloc(size);
  core.stringToUTF8(path, p, size);
  try {
    return fn(p, ...rest);
  } finally {
    core._free(p);
  }
}

function handle(msg) {
  const path = putScore(msg.name, msg.bytes);
  const fail = () => postMessage({ type: 'error', message: core.UTF8ToString(core._zv_message()) });
  if (msg.type === 'check') {
    if (callWithPath(core._zv_check, path) !== 0) return fail();
    postMessage({ type: 'checked' });
    return;
  }
  const start = performance.now();
  if (callWithPath(core._zv_render, path, msg.width) !== 0) return fail();
  const ms = performance.now() - start;
  // A copy out of the core's memory, handed over without another copy.
  const wav = core.HEAPU8.slice(core._zv_wav_data(), core._zv_wav_data() + core._zv_wav_size());
  postMessage({ type: 'done', wav: wav.buffer, ms }, [wav.buffer]);
}

onmessage = (e) => (core ? handle(e.data) : queue.push(e.data));

ZelvanorCore().then((m) => {
  core = m;
  postMessage({
    type: 'ready',
    look: {
      caption: core.UTF8ToString(core._zv_caption()),
      clientWidth: core._zv_client_width(),
      clientHeight: core._zv_client_height(),
      barTop: core._zv_bar_top(),
      barHeight: core._zv_bar_height(),
      barStartWidth: core._zv_bar_start_width(),
    },
  });
  while (queue.length) handle(queue.shift());
});
