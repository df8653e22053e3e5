// The page is the program: a click starts the run, the render worker
// (worker.js) renders while the bar grows, and the frames play through
// WebAudio with the desktop program's run sequence: 50 ms, a look at the
// stop requests, 50 ms, another look, playback starts, another look, 3 s,
// then a look, 50 ms and a poll for the end until the run is over.
//
// Where it differs, for sound at once: the worker begins rendering the chosen
// score as soon as the page has it, and hands the frames on as they are
// mixed; the run sequence goes on as soon as the render is far enough ahead
// to stay ahead of playback (or done), and the bar goes on growing while the
// sound plays. A render once done is kept, so Play again, or a click on the
// roll, plays at once. The audio worklet (player.js) plays the frames as
// they come.
'use strict';

const $ = (id) => document.getElementById(id);
const kRate = 44100; // frames a second, the WAV file's

// Playback may begin once this much sound lies rendered ahead of it and the
// render has lately run at least kFasterThanPlayback times as fast as it
// plays (measured over kSpeedWindowMs): it then stays ahead. Should it fall
// behind all the same, the player waits for the frames, so none is lost.
const kLeadSeconds = 1;
const kFasterThanPlayback = 2;
const kSpeedWindowMs = 400;

let look = null; // caption and geometry from the core
let worker = null; // renders
let checker = null; // checks scores and draws their rolls
let reply = null; // the pending check's handler
let phase = 'loading';
let Running = false;
let stopRequested = false; // a stop waiting for the next look
let run = null; // the run before its sound: {stopped}, marked by a stop
// bytes null: the built-in piece. parts: of a MIDI file, '' for the import's
// own choice, 'TRACK:CHANNEL,...' for the parts ticked, null when none is
// ticked or the ones ticked cannot be played (nothing to play).
let score = { name: null, bytes: null, parts: '' };
let roll = null; // the chosen score's roll: {svg, left, pxPerSample}
let rollUrl = null;
let prep = null; // the chosen score's render, under way or done
let wavUrl = null;
let audio = null;
let worklet = null; // the player's module, loading or loaded

function setPhase(p) {
  phase = p;
  document.body.dataset.phase = p;
  const busy = p !== 'idle';
  const none = score.parts === null;
  $('play').disabled = busy || none;
  $('stop').disabled = p !== 'rendering' && p !== 'playing';
  $('score').disabled = busy;
  $('parts').disabled = busy;
  $('save').setAttribute('aria-disabled', String(busy || none));
  $('roll').classList.toggle('playable', !busy);
}

function setBar(width) {
  // Whole pixels, as the core draws the desktop window's bar (DrawnBarWidth).
  $('bar').style.width = `${width}px`;
}

function showMessage(text) {
  $('message').textContent = text;
}

function applyLook() {
  $('caption').textContent = look.caption;
  document.title = look.caption;
  Object.assign($('area').style, {
    width: `${look.clientWidth}px`,
    height: `${look.clientHeight}px`,
  });
  Object.assign($('bar').style, { top: `${look.barTop}px`, height: `${look.barHeight}px` });
  setBar(look.barStartWidth);
}

// --- the worker -------------------------------------------------------------

function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'ready') {
      if (!look) {
        look = m.look;
        applyLook();
        loadPiece();
      }
    } else if (prep) {
      prep.take(m);
    }
  };
  worker.onerror = (e) => {
    if (prep) prep.take({ type: 'error', message: `the web page's core failed: ${e.message}` });
  };
}

// Scores are checked and their rolls drawn by a second worker with its own
// core, so that neither waits for a render: the piece's render begins at
// once, and a score dropped while another renders is checked at once. (The
// browser compiles the same module once for both.)
function startChecker() {
  checker = new Worker('worker.js');
  const answer = (m) => {
    if (!reply) return;
    const r = reply;
    reply = null;
    r(m);
  };
  checker.onmessage = (e) => e.data.type !== 'ready' && answer(e.data);
  checker.onerror = (e) => answer({ type: 'error', message: `the web page's core failed: ${e.message}` });
}

// A check of a score, with the parts chosen of a MIDI file; resolves with
// its answer.
function check(name, bytes, parts = '') {
  return new Promise((done) => {
    reply = done;
    checker.postMessage({ type: 'check', name, bytes, parts });
  });
}

// Ends the worker and with it a render under way: a busy worker cannot
// take a message. The page starts a new one.
function endRender() {
  if (!prep || prep.finished) return;
  worker.terminate();
  startWorker();
  prep.take({ type: 'stopped' });
  prep = null;
}

// --- the render -------------------------------------------------------------

// Begins rendering the chosen score. Frames are kept as they come, so any
// stretch of the performance can be played while the rest renders.
function prepare() {
  const p = {
    total: null, // frames of the whole performance
    frames: null, // Int16Array, 2 a frame
    ready: 0, // frames rendered and mixed, from the start
    history: [], // {t, ready} at each piece of frames, for the render's speed
    bar: look.barStartWidth,
    t0: performance.now(),
    finished: false, // done, failed or stopped
    wav: null,
    error: null,
    stopped: false,
    watchers: new Set(),
    take(m) {
      if (m.type === 'begin') {
        p.total = m.frames;
        p.frames = new Int16Array(2 * m.frames);
      } else if (m.type === 'frames') {
        const f = new Int16Array(m.frames);
        p.frames.set(f, 2 * p.ready);
        p.ready += f.length / 2;
        p.history.push({ t: performance.now(), ready: p.ready });
      } else if (m.type === 'bar') {
        p.bar = m.width;
        if (p === prep && (phase === 'rendering' || phase === 'playing')) setBar(m.width);
      } else if (m.type === 'done') {
        p.finished = true;
        p.wav = m.wav;
        document.body.dataset.renderMs = m.ms.toFixed(0);
        if (p === prep) offerWav(m.wav);
      } else {
        p.finished = true;
        p.stopped = m.type === 'stopped';
        p.error = m.type === 'error' ? m.message : null;
      }
      for (const w of [...p.watchers]) w(m);
    },
  };
  prep = p;
  worker.postMessage({ type: 'render', name: score.name, bytes: score.bytes, parts: score.parts, width: look.clientWidth });
  return p;
}

// Resolves when `test` of the render gives something other than null.
function until(p, test) {
  return new Promise((resolve) => {
    const watch = () => {
      const r = test();
      if (r === null) return;
      p.watchers.delete(watch);
      resolve(r);
    };
    p.watchers.add(watch);
    watch();
  });
}

// Whether playback from frame `from` can begin: the render is done, or far
// enough ahead and fast enough to stay ahead to the end.
function aheadOf(p, from) {
  if (p.wav) return true;
  if (p.total === null) return false;
  const lead = Math.min(kLeadSeconds * kRate, p.total - from);
  if (p.ready - from < lead) return false;
  const now = performance.now();
  const since = p.history.find((h) => h.t >= now - kSpeedWindowMs);
  if (!since || now - since.t < kSpeedWindowMs / 2) return false;
  const speed = (p.ready - since.ready) / kRate / ((now - since.t) / 1000);
  return speed >= kFasterThanPlayback;
}

// A run begins: the page is busy rendering until the sound starts, and a
// stop until then is the run's (stopBeforeSound).
function beginRun() {
  run = { stopped: false };
  setPhase('rendering');
  return run;
}

// The render, waited for until it is done (`to: 'end'`) or until playback
// from `from` can begin. Resolves with the render, or null when it was
// stopped or failed (the message shown).
async function renderFor(r, to, from = 0) {
  showMessage('');
  Running = true;
  stopRequested = false;
  const p = prep ?? prepare();
  setBar(p.bar);
  await until(p, () => (p.finished || (to !== 'end' && aheadOf(p, from)) ? true : null));
  if (r.stopped) return null;
  if (p.error) showMessage(`zelvanor: ${p.error}`);
  if (p.error || p.stopped) {
    Running = false;
    if (p === prep) prep = null;
    return null;
  }
  return p;
}

// --- stops ------------------------------------------------------------------

function requestStop() {
  if (phase === 'rendering') stopBeforeSound();
  else if (phase === 'playing') stopRequested = true;
}

// A stop before the sound starts, wherever the run waits (the render, the
// player's script on a slow connection): nothing plays, and the page is
// idle at once. A render under way ends; a finished one is kept. The run
// finds itself stopped when it wakes, and does nothing more.
function stopBeforeSound() {
  run.stopped = true;
  endRender();
  Running = false;
  backToStart();
}

// The desktop program's message-handling step: a stop request made since
// the last one clears Running here.
function handleMessages() {
  if (stopRequested) Running = false;
  stopRequested = false;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// --- playback ---------------------------------------------------------------

// m:ss, as the terminal shows the time while the piece plays.
function clock(seconds) {
  const s = Math.floor(seconds);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// Plays the render's frames from `from` to the end, as they come.
function startPlayback(p, from) {
  // The frames rendered so far go with the player as it is made; the
  // rest follow over its port as they come.
  const first = p.frames.slice(2 * from, 2 * Math.max(from, p.ready));
  const node = new AudioWorkletNode(audio, 'frame-player', {
    numberOfInputs: 0,
    outputChannelCount: [2],
    processorOptions: { total: p.total - from, frames: [first.buffer] },
  });
  // clock: {t, at}: frame `at` of this playback played at context time t, and
  // the frames since follow the clock; null before the first frame and while
  // the frames have run out (stalled), when `played` is where the sound stands.
  const player = { finished: false, stalled: false, clock: null, played: 0, sent: Math.max(from, p.ready) };
  const feed = () => {
    if (p.ready <= player.sent) return;
    const chunk = p.frames.slice(2 * player.sent, 2 * p.ready);
    player.sent = p.ready;
    node.port.postMessage({ frames: chunk.buffer }, [chunk.buffer]);
  };
  node.port.onmessage = ({ data }) => {
    if (data.started !== undefined) player.clock = { t: data.started, at: 0 };
    if (data.resumed !== undefined) player.clock = { t: data.resumed, at: data.played };
    player.stalled = data.stalled !== undefined;
    if (player.stalled) {
      player.clock = null;
      player.played = data.stalled;
    }
    if (data.ended) player.finished = true;
  };
  p.watchers.add(feed);
  node.connect(audio.destination);
  document.body.dataset.soundAt = performance.now().toFixed(1);
  document.body.dataset.playFrom = String(from);
  const total = p.total;
  const draw = () => {
    if (player.stopped) return;
    const c = player.clock;
    const at =
      c === null ? from + player.played : Math.min(total, from + c.at + (audio.currentTime - c.t) * kRate);
    showPlayhead(at, total);
    requestAnimationFrame(draw);
  };
  draw();
  player.stop = () => {
    player.stopped = true;
    p.watchers.delete(feed);
    node.port.postMessage({ stop: true });
    node.disconnect();
  };
  return player;
}

// The playhead at frame `at` on the roll, kept in sight, and the time.
function showPlayhead(at, total) {
  $('time').textContent = `${clock(at / kRate)} / ${clock(total / kRate)}`;
  if (!roll) return;
  const x = roll.left + at * roll.pxPerSample;
  const head = $('playhead');
  head.hidden = false;
  head.style.left = `${x}px`;
  head.dataset.frame = String(Math.round(at));
  const box = $('roll-box');
  if (x < box.scrollLeft || x > box.scrollLeft + box.clientWidth - 20) {
    box.scrollLeft = Math.max(0, x - box.clientWidth / 4);
  }
}

function hidePlayhead() {
  $('playhead').hidden = true;
  $('time').textContent = '';
}

// --- the run ----------------------------------------------------------------

function backToStart() {
  run = null;
  setBar(look.barStartWidth);
  hidePlayhead();
  setPhase('idle');
}

// The run, from frame `from` of the performance (0: all of it).
async function play(from = 0) {
  if (phase !== 'idle' || score.parts === null) return;
  const r = beginRun(); // before anything waits, so a stop at once finds it
  try {
    audio ??= new AudioContext({ sampleRate: kRate, latencyHint: 'interactive' });
    audio.resume();
    worklet ??= audio.audioWorklet.addModule('player.js');
  } catch (e) {
    showMessage(`zelvanor: no sound output could be opened (${e.message}); use "save as WAV" instead`);
    return backToStart();
  }
  const p = await renderFor(r, 'playback', from);
  if (r.stopped) return;
  if (p === null) return backToStart();
  from = Math.min(from, p.total - 1);
  try {
    await worklet;
  } catch (e) {
    if (r.stopped) return;
    Running = false;
    showMessage(`zelvanor: no sound output could be opened (${e.message}); use "save as WAV" instead`);
    return backToStart();
  }
  if (r.stopped) return; // stopped while the player's script loaded
  run = null; // from here the run's looks and polls take a stop
  setPhase('playing');
  await sleep(50);
  handleMessages();
  await sleep(50);
  handleMessages();
  const player = startPlayback(p, from);
  handleMessages();
  await sleep(3000);
  while (Running) {
    handleMessages();
    await sleep(50);
    // Frames that have run out come again while the render goes on (the
    // sound waits for them); from a render that failed they never come.
    if (player.finished || (player.stalled && p.finished && !p.wav)) Running = false;
  }
  player.stop();
  if (p.error) {
    showMessage(`zelvanor: ${p.error}`);
    if (p === prep) prep = null;
  }
  await sleep(50);
  backToStart();
}

// A click on the roll plays the performance from the frame under it.
function playFromRoll(e) {
  if (phase !== 'idle' || !roll) return;
  const x = e.offsetX;
  const at = Math.floor((x - roll.left) / roll.pxPerSample);
  const total = prep?.total ?? Infinity;
  if (at < 0 || at >= total) return;
  play(at);
}

// --- saving and choosing --------------------------------------------------------

function wavName() {
  return score.bytes === null ? 'zelvanor.wav' : `${score.name.replace(/\.[^.]*$/, '')}.wav`;
}

function offerWav(wav) {
  if (wavUrl) URL.revokeObjectURL(wavUrl);
  wavUrl = URL.createObjectURL(new Blob([wav], { type: 'audio/wav' }));
  $('save').href = wavUrl;
  $('save').download = wavName();
}

function forgetWav() {
  if (wavUrl) URL.revokeObjectURL(wavUrl);
  wavUrl = null;
  $('save').href = '#';
  $('save').removeAttribute('download');
}

// "save as WAV": the bytes of this score's render, once it is done (the bar
// shows it coming, with no sound).
async function save(e) {
  if (wavUrl) return;
  e.preventDefault();
  if (phase !== 'idle' || score.parts === null) return;
  const r = beginRun();
  const p = await renderFor(r, 'end');
  if (r.stopped) return;
  Running = false;
  backToStart();
  if (p !== null) $('save').click();
}

function showRoll(r) {
  roll = r;
  if (rollUrl) URL.revokeObjectURL(rollUrl);
  rollUrl = URL.createObjectURL(new Blob([r.svg], { type: 'image/svg+xml' }));
  $('roll-img').src = rollUrl;
  $('roll-box').hidden = false;
  $('roll-box').scrollLeft = 0;
}

// Nothing of the chosen score to play: no part ticked, or the parts ticked
// refused (`why`). No roll, no render, and Play waits for another choice.
function nothingToPlay(why) {
  endRender();
  prep = null;
  score.parts = null;
  forgetWav();
  roll = null;
  $('roll-box').hidden = true;
  showMessage(why);
  setPhase('idle');
}

// The page's first state: the piece, ready to play, its render begun at
// once, then its roll. A score chosen meanwhile waits for that roll.
let pieceChecked = null;
function loadPiece() {
  setPhase('idle');
  prepare();
  pieceChecked = check(null, null).then((r) => {
    if (r.type === 'checked') showRoll(r.roll);
    else showMessage(`zelvanor: ${r.message}`);
  });
}

// A score chosen or dropped: checked while any render goes on, then its
// roll shown and its render begun in place of the last score's.
async function chooseScore(file) {
  if (!file || phase !== 'idle') return;
  const bytes = await file.arrayBuffer();
  await pieceChecked;
  if (phase !== 'idle') return;
  setPhase('checking');
  const r = await check(file.name, bytes.slice(0));
  setPhase('idle');
  if (r.type !== 'checked') {
    showMessage(r.type === 'error' ? `zelvanor: ${r.message}` : '');
    return;
  }
  showMessage('');
  endRender();
  score = { name: file.name, bytes, parts: '' };
  $('score-name').textContent = file.name;
  forgetWav();
  showRoll(r.roll);
  showParts(r.parts);
  setPhase('idle');
  prepare();
}

// A MIDI file's parts, a box each, those the import takes unless told
// otherwise ticked; none for a file of one part, or another kind of file.
// Names come from the file (escaped by the core as the command line prints
// them), and go in as text only.
function showParts(parts) {
  const list = $('part-list');
  list.replaceChildren();
  $('parts').hidden = parts.length < 2;
  if (parts.length < 2) return;
  for (const p of parts) {
    const box = document.createElement('input');
    box.type = 'checkbox';
    box.value = `${p.track}:${p.channel}`;
    box.checked = p.byDefault;
    const name = document.createElement('span');
    name.className = 'part-name';
    name.textContent = p.name || `track ${p.track}`;
    const label = document.createElement('label');
    label.title = `track ${p.track}, channel ${p.channel}`;
    label.append(box, name, ` ${p.instrument}, ${p.notes} ${p.notes === 1 ? 'note' : 'notes'}`);
    const item = document.createElement('li');
    item.append(label);
    list.append(item);
  }
}

// A box ticked or unticked: the parts ticked checked, then their roll shown
// and their render begun in place of the last choice's, as for a new score.
async function chooseParts() {
  if (phase !== 'idle') return;
  const ticked = [...$('part-list').querySelectorAll('input:checked')].map((b) => b.value);
  if (ticked.length === 0) return nothingToPlay('No part is ticked: tick the parts to play.');
  const parts = ticked.join(',');
  setPhase('checking');
  const r = await check(score.name, score.bytes.slice(0), parts);
  if (r.type !== 'checked') return nothingToPlay(r.type === 'error' ? `zelvanor: ${r.message}` : '');
  showMessage('');
  endRender();
  score.parts = parts;
  forgetWav();
  showRoll(r.roll);
  setPhase('idle');
  prepare();
}

$('play').addEventListener('click', () => play(0));
$('stop').addEventListener('click', requestStop);
$('save').addEventListener('click', save);
$('roll-img').addEventListener('click', playFromRoll);
$('parts').addEventListener('change', chooseParts);
$('score').addEventListener('change', (e) => {
  chooseScore(e.target.files[0]);
  e.target.value = '';
});
document.addEventListener('keydown', (e) => {
  if (e.key === 'Escape') requestStop();
});
document.addEventListener('dragover', (e) => {
  e.preventDefault();
  document.body.classList.add('dragging');
});
document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  document.body.classList.remove('dragging');
  chooseScore(e.dataTransfer.files[0]);
});

startWorker();
startChecker();
