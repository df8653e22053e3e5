// The audio worklet that plays the frames the render worker makes, as they
// come: each 16-bit frame becomes the float sample/32768 on its channel, so
// WebAudio gets exactly the WAV file's frames (the context runs at the WAV's
// rate, 44100 Hz, so nothing is resampled).
// Made with processorOptions {total, frames: [ArrayBuffer, ...]}: how many
// frames the playback has in all, and those already rendered.
// Messages in:  {frames: ArrayBuffer}  more frames, in order
//               {stop: true}           silence at once, for good
// Messages out: {started: t}           the context time of the first frame played
//               {stalled: n}           the frames ran out after n (the render fell behind)
//               {resumed: t, played: n} frames came again: frame n played at context time t
//               {ended: true}          every frame played
'use strict';

class FramePlayer extends AudioWorkletProcessor {
  constructor({ processorOptions }) {
    super();
    this.chunks = processorOptions.frames.map((f) => new Int16Array(f));
    this.at = 0; // frames of chunks[0] played
    this.played = 0;
    this.total = processorOptions.total;
    this.stopped = false;
    this.stalled = false;
    this.port.onmessage = ({ data }) => {
      if (data.frames) this.chunks.push(new Int16Array(data.frames));
      if (data.stop) this.stopped = true;
    };
  }

  process(inputs, outputs) {
    if (this.stopped) return false;
    const [left, right] = outputs[0];
    let i = 0;
    while (i < left.length && this.chunks.length && this.played < this.total) {
      const c = this.chunks[0];
      const n = Math.min(left.length - i, c.length / 2 - this.at, this.total - this.played);
      if (n > 0 && (this.played === 0 || this.stalled)) {
        const t = currentTime + i / sampleRate;
        this.port.postMessage(this.played === 0 ? { started: t } : { resumed: t, played: this.played });
        this.stalled = false;
      }
      for (let k = 0, f = 2 * this.at; k < n; k++, f += 2) {
        left[i + k] = c[f] / 32768;
        right[i + k] = c[f + 1] / 32768;
      }
      i += n;
      this.at += n;
      this.played += n;
      if (this.at === c.length / 2) {
        this.chunks.shift();
        this.at = 0;
      }
    }
    if (this.played >= this.total) {
      this.port.postMessage({ ended: true });
      return false;
    }
    const starved = i < left.length && this.played > 0;
    if (starved && !this.stalled) this.port.postMessage({ stalled: this.played });
    this.stalled = starved;
    return true;
  }
}

registerProcessor('frame-player', FramePlayer);
