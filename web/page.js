// The page is the program: a click starts the run, the render worker
// (worker.js) renders while the bar grows, and then the frames play through
// WebAudio with the desktop program's run sequence: 50 ms, a look at the
// stop requests, 50 ms, another look, playback starts, another look, 3 s,
// then a look, 50 ms and a poll for the end until the run is over.
'use strict';

const $ = (id) => document.getElementById(id);

let look = null; // caption and geometry from the core
let worker = null;
let reply = null; // the pending request's handlers
let phase = 'loading';
let Running = false;
let stopRequested = false; // a stop waiting for the next look (after rendering)
let score = { name: null, bytes: null }; // bytes null: the built-in piece
let wavUrl = null;
let audio = null;

function setPhase(p) {
  phase = p;
  document.body.dataset.phase = p;
  const busy = p !== 'idle';
  $('play').disabled = busy;
  $('stop').disabled = p !== 'rendering' && p !== 'playing';
  $('score').disabled = busy;
  $('save').setAttribute('aria-disabled', String(busy));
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

function startWorker() {
  worker = new Worker('worker.js');
  worker.onmessage = (e) => {
    const m = e.data;
    if (m.type === 'ready') {
      if (!look) {
        look = m.look;
        applyLook();
        setPhase('idle');
      }
    } else if (m.type === 'bar') {
      if (reply) reply.bar(m.width);
    } else if (reply) {
      const r = reply;
      reply = null;
      r.done(m);
    }
  };
  worker.onerror = (e) => {
    if (reply) {
      const r = reply;
      reply = null;
      r.done({ type: 'error', message: `the web page's core failed: ${e.message}` });
    }
  };
}

// One request to the worker at a time; resolves with its answer.
function ask(msg, bar = () => {}) {
  return new Promise((done) => {
    reply = { done, bar };
    worker.postMessage(msg);
  });
}

// A stop during rendering ends the worker: nothing more is rendered, and
// the run ends as it does at a check point of the desktop program.
function stopRendering() {
  worker.terminate();
  startWorker();
  if (reply) {
    const r = reply;
    reply = null;
    r.done({ type: 'stopped' });
  }
}

function requestStop() {
  if (phase === 'rendering') stopRendering();
  else if (phase === 'playing') stopRequested = true;
}

// The desktop program's message-handling step: a stop request made since
// the last one clears Running here.
function handleMessages() {
  if (stopRequested) Running = false;
  stopRequested = false;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The frames of a 16-bit PCM WAV file (as the core writes it) as an AudioBuffer.
function wavToAudioBuffer(ctx, wav) {
  const v = new DataView(wav);
  const channels = v.getUint16(22, true);
  const rate = v.getUint32(24, true);
  const frames = v.getUint32(40, true) / (2 * channels);
  const buffer = ctx.createBuffer(channels, frames, rate);
  for (let c = 0; c < channels; c++) {
    const out = buffer.getChannelData(c);
    for (let i = 0, at = 44 + 2 * c; i < frames; i++, at += 2 * channels) {
      out[i] = v.getInt16(at, true) / 32768;
    }
  }
  return buffer;
}
window.wavToAudioBuffer = wavToAudioBuffer;

function startPlayback(wav) {
  const source = audio.createBufferSource();
  source.buffer = wavToAudioBuffer(audio, wav);
  source.connect(audio.destination);
  const player = {
    finished: false,
    stop() {
      source.onended = null;
      if (!player.finished) source.stop();
      source.disconnect();
    },
  };
  source.onended = () => (player.finished = true);
  source.start();
  return player;
}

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

function backToStart() {
  setBar(look.barStartWidth);
  setPhase('idle');
}

// Renders the current score; the WAV bytes, or null when stopped or refused.
async function render() {
  setPhase('rendering');
  showMessage('');
  Running = true;
  stopRequested = false;
  const r = await ask(
    { type: 'render', name: score.name, bytes: score.bytes, width: look.clientWidth },
    setBar,
  );
  if (r.type === 'error') showMessage(`zelvanor: ${r.message}`);
  if (r.type !== 'done') {
    Running = false;
    return null;
  }
  document.body.dataset.renderMs = r.ms.toFixed(0);
  offerWav(r.wav);
  return r.wav;
}

async function play() {
  try {
    audio ??= new AudioContext();
  } catch (e) {
    showMessage(`zelvanor: no sound output could be opened (${e.message}); use "save as WAV" instead`);
    return;
  }
  audio.resume();
  const wav = await render();
  if (wav === null) return backToStart();
  setPhase('playing');
  await sleep(50);
  handleMessages();
  await sleep(50);
  handleMessages();
  const player = startPlayback(wav);
  handleMessages();
  await sleep(3000);
  while (Running) {
    handleMessages();
    await sleep(50);
    if (player.finished) Running = false;
  }
  player.stop();
  await sleep(50);
  backToStart();
}

// "save as WAV": the bytes of the last render of this score, or a render
// now (with no sound) that ends in the download.
async function save(e) {
  if (wavUrl) return;
  e.preventDefault();
  if (phase !== 'idle') return;
  const wav = await render();
  Running = false;
  backToStart();
  if (wav !== null) $('save').click();
}

async function chooseScore(file) {
  if (!file || phase !== 'idle') return;
  const bytes = await file.arrayBuffer();
  setPhase('checking');
  const r = await ask({ type: 'check', name: file.name, bytes: bytes.slice(0) });
  setPhase('idle');
  if (r.type !== 'checked') {
    showMessage(r.type === 'error' ? `zelvanor: ${r.message}` : '');
    return;
  }
  showMessage('');
  score = { name: file.name, bytes };
  $('score-name').textContent = file.name;
  forgetWav();
}

$('play').addEventListener('click', play);
$('stop').addEventListener('click', requestStop);
$('save').addEventListener('click', save);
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
