// The speaker through Web Audio: the game renders each tick's samples as the tick ends, and
// a queue on the audio thread plays them at a fixed latency. Browsers let a page start its
// sound only from a key or a tap, so start() waits for the first.
var kelSound = (function () {
  'use strict';
  // The queue starts playing once `prime` samples wait, which is the fixed latency, and
  // drops the oldest when it outgrows `limit` (the page fell behind and caught up). Running
  // dry it goes quiet and primes again.
  class KelFifo {
    constructor(prime, limit) {
      this.chunks = [];
      this.offset = 0;
      this.queued = 0;
      this.prime = prime;
      this.limit = limit;
      this.priming = true;
      this.gaps = 0;
    }
    flush() {
      this.chunks = [];
      this.offset = 0;
      this.queued = 0;
      this.priming = true;
    }
    push(chunk) {
      this.chunks.push(chunk);
      this.queued += chunk.length;
      while (this.queued > this.limit) {
        var head = this.chunks[0], drop = Math.min(head.length - this.offset, this.queued - this.prime);
        this.offset += drop;
        this.queued -= drop;
        if (this.offset === head.length) {
          this.chunks.shift();
          this.offset = 0;
        }
      }
    }
    pull(out) {
      var i = 0, had = this.queued;
      if (this.priming && this.queued >= this.prime) this.priming = false;
      while (!this.priming && i < out.length && this.chunks.length) {
        var head = this.chunks[0], n = Math.min(out.length - i, head.length - this.offset);
        out.set(head.subarray(this.offset, this.offset + n), i);
        i += n;
        this.offset += n;
        this.queued -= n;
        if (this.offset === head.length) {
          this.chunks.shift();
          this.offset = 0;
        }
      }
      if (i < out.length) {
        out.fill(0, i);
        if (!this.priming && this.queued === 0) {
          this.priming = true;
          this.gaps++;
        }
      }
      return had - this.queued;
    }
  }

  var kPrimeS = 0.07, kLimitS = 0.18;
  var audio = { ctx: null, rate: 0, push: null, flush: null };

  // `stats` receives sound ('worklet' or 'script' once playing), soundPlayed and soundGaps.
  function start(stats) {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    var ctx = (audio.ctx = new AC({ latencyHint: 'interactive' }));
    var prime = Math.round(ctx.sampleRate * kPrimeS), limit = Math.round(ctx.sampleRate * kLimitS);
    function live(kind) {
      audio.rate = ctx.sampleRate;
      stats.sound = kind;
    }
    function scriptProcessor() {
      var fifo = new KelFifo(prime, limit);
      var node = ctx.createScriptProcessor(1024, 0, 1);
      node.onaudioprocess = function (e) {
        stats.soundPlayed += fifo.pull(e.outputBuffer.getChannelData(0));
        stats.soundGaps = fifo.gaps;
      };
      node.connect(ctx.destination);
      audio.push = function (chunk) { fifo.push(chunk); };
      audio.flush = function () { fifo.flush(); };
      live('script');
    }
    if (!ctx.audioWorklet || typeof AudioWorkletNode === 'undefined') {
      scriptProcessor();
      return;
    }
    var code =
      KelFifo.toString() +
      '\nclass KelSpeaker extends AudioWorkletProcessor {' +
      ' constructor(o) { super(); var p = o.processorOptions;' +
      '  this.fifo = new KelFifo(p.prime, p.limit); this.played = 0; this.told = 0;' +
      '  this.port.onmessage = (e) => e.data === "flush" ? this.fifo.flush() : this.fifo.push(e.data); }' +
      ' process(inputs, outputs) {' +
      '  this.played += this.fifo.pull(outputs[0][0]);' +
      '  if (this.played - this.told >= 8192)' +
      '   this.port.postMessage([this.told = this.played, this.fifo.gaps]);' +
      '  return true; } }' +
      '\nregisterProcessor("kel-speaker", KelSpeaker);';
    var url = URL.createObjectURL(new Blob([code], { type: 'application/javascript' }));
    ctx.audioWorklet
      .addModule(url)
      .then(function () {
        var node = new AudioWorkletNode(ctx, 'kel-speaker', {
          numberOfInputs: 0,
          outputChannelCount: [1],
          processorOptions: { prime: prime, limit: limit },
        });
        node.connect(ctx.destination);
        node.port.onmessage = function (e) {
          stats.soundPlayed = e.data[0];
          stats.soundGaps = e.data[1];
        };
        audio.push = function (chunk) { node.port.postMessage(chunk, [chunk.buffer]); };
        audio.flush = function () { node.port.postMessage('flush'); };
        live('worklet');
      })
      .catch(scriptProcessor);
  }

  return {
    start: start,
    started: function () { return audio.ctx !== null; },
    // The first key or tap after the page came back may resume a suspended device.
    wake: function () {
      if (audio.ctx && audio.ctx.state === 'suspended' && !document.hidden) audio.ctx.resume();
    },
    rate: function () { return audio.push ? audio.rate : 0; },
    push: function (chunk) { audio.push(chunk); },
    setHidden: function (hidden) {
      if (!audio.ctx) return;
      if (hidden) {
        audio.ctx.suspend();
        if (audio.flush) audio.flush();
      } else if (audio.ctx.state === 'suspended') {
        audio.ctx.resume();
      }
    },
  };
})();
