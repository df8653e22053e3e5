// The render worker: runs the core (zelvanor-core.js) off the page's thread.
// Messages in:  {type: 'check', name, bytes, parts}          is the score playable? (bytes null: the piece)
//               {type: 'render', name, bytes, parts, width}  render it
//               parts: of a MIDI file, '' for the import's own choice or 'TRACK:CHANNEL,...'
// Messages out: {type: 'ready', look}                 the window's caption and geometry
//               {type: 'checked', roll, parts}        the score's roll and its time axis, and
//                                                     a MIDI file's parts: {track, channel, name,
//                                                     instrument, notes, byDefault} ([] for others)
//               {type: 'begin', frames}               the number of frames the render makes
//               {type: 'bar', width}                  at every check point
//               {type: 'frames', frames}              16-bit stereo frames, in order, as mixed
//               {type: 'done', wav, ms} | {type: 'error', message}
// The worker cannot take a message while it renders; a stop ends it and the
// page starts a new one.
'use strict';
importScripts('zelvanor-core.js');

let core = null;
const queue = [];

// Called by the core during a render.
self.postBarWidth = (width) => postMessage({ type: 'bar', width });
self.postBegin = (frames) => postMessage({ type: 'begin', frames });
self.postFrames = (data, frames) => {
  const copy = core.HEAPU8.slice(data, data + 4 * frames);
  postMessage({ type: 'frames', frames: copy.buffer }, [copy.buffer]);
};

// Calls `fn` with the score's content, name and parts in the core's memory
// (the piece when bytes is null), then any further arguments.
function withScore(fn, name, bytes, parts, ...rest) {
  const content = bytes === null ? new Uint8Array(0) : new Uint8Array(bytes);
  const label = bytes === null ? '' : name;
  const size = core.lengthBytesUTF8(label) + 1;
  const partsSize = core.lengthBytesUTF8(parts) + 1;
  const p = core._malloc(content.length + size + partsSize);
  core.HEAPU8.set(content, p);
  core.stringToUTF8(label, p + content.length, size);
  core.stringToUTF8(parts, p + content.length + size, partsSize);
  try {
    return fn(p, content.length, p + content.length, p + content.length + size, ...rest);
  } finally {
    core._free(p);
  }
}

// A MIDI file's parts as the core lists them (zv_parts), names escaped.
function partsOf(content, size) {
  return core
    .UTF8ToString(core._zv_parts(content, size))
    .split('\n')
    .filter((line) => line !== '')
    .map((line) => {
      const [track, channel, name, instrument, notes, byDefault] = line.split('\t');
      return { track: Number(track), channel: Number(channel), name, instrument, notes: Number(notes), byDefault: byDefault === '1' };
    });
}

function handle(msg) {
  const fail = () => postMessage({ type: 'error', message: core.UTF8ToString(core._zv_message()) });
  if (msg.type === 'check') {
    const parts = msg.bytes === null ? [] : withScore(partsOf, msg.name, msg.bytes, '');
    if (withScore(core._zv_check, msg.name, msg.bytes, msg.parts) !== 0) return fail();
    const roll = {
      svg: core.UTF8ToString(core._zv_roll_svg()),
      left: core._zv_roll_left(),
      pxPerSample: core._zv_roll_px_per_sample(),
    };
    postMessage({ type: 'checked', roll, parts });
    return;
  }
  const start = performance.now();
  if (withScore(core._zv_render, msg.name, msg.bytes, msg.parts, msg.width) !== 0) return fail();
  const ms = performance.now() - start;
  // A copy out of the core's memory, handed over without another copy.
  const wav = core.HEAPU8.slice(core._zv_wav_data(), core._zv_wav_data() + core._zv_wav_size());
  postMessage({ type: 'done', wav: wav.buffer, ms }, [wav.buffer]);
}

onmessage = (e) => (core ? handle(e.data) : queue.push(e.data));

// A failure that is no message of the core's (a trap, a fault of this
// script) must reach the page as an error event, as it does from onmessage:
// thrown in this promise it would be an unhandled rejection, and the page
// would wait for good for the render of a message that waited for the core.
ZelvanorCore()
  .then((m) => {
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
  })
  .catch((e) => setTimeout(() => {
    throw e;
  }));
