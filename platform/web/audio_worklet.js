// The sound output on the audio thread. The page posts chunks of samples,
// each with the frame of the song it begins at, and which context frame song
// frame 0 falls on (it may move later, when the page finds the clocks
// drifted); this processor plays the song frame that the context's clock has
// reached, so a late or missing chunk costs a gap, never a lasting shift
// against the show clock. Until it knows where the song starts it is silent.
class OrvaneOutput extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];  // {start, data: Float32Array[] per channel}, in order
    this.startFrame = null;  // context frame of song frame 0
    this.played = 0;
    this.missing = 0;
    this.lastReport = 0;
    this.port.onmessage = (event) => {
      const m = event.data;
      if (m.type === 'start') this.startFrame = m.startFrame;
      else if (m.type === 'chunk') this.chunks.push(m);
    };
  }

  process(inputs, outputs) {
    const out = outputs[0];
    const length = out[0].length;
    if (this.startFrame === null) {
      for (const channel of out) channel.fill(0);
      return true;
    }
    const first = currentFrame - this.startFrame;
    while (this.chunks.length && this.chunks[0].start + this.chunks[0].data[0].length <= first) this.chunks.shift();
    for (let i = 0; i < length; ++i) {
      const at = first + i;
      let chunk = null;
      for (const c of this.chunks) {
        if (at >= c.start && at < c.start + c.data[0].length) { chunk = c; break; }
        if (c.start > at) break;
      }
      if (!chunk) {
        for (const channel of out) channel[i] = 0;
        if (at >= 0) ++this.missing;
        continue;
      }
      for (let ch = 0; ch < out.length; ++ch) out[ch][i] = chunk.data[Math.min(ch, chunk.data.length - 1)][at - chunk.start];
      ++this.played;
    }
    if (currentTime - this.lastReport >= 0.2) {
      this.lastReport = currentTime;
      // Where the song is, for whoever checks it against the show clock.
      this.port.postMessage({ type: 'played', played: this.played, missing: this.missing, contextFrame: currentFrame,
        deviceFrame: first });
    }
    return true;
  }
}

registerProcessor('orvane-output', OrvaneOutput);
