// The page's side of the browser host, run before the game starts: the address as a
// command line, the canvas, Web Audio, the high scores in IndexedDB and the window.kel
// hooks that tests read the machine through. The game calls in through kelPage.
var kelPage = (function () {
  'use strict';
  var params = new URLSearchParams(location.search);
  var $ = function (id) { return document.getElementById(id); };
  var stage = $('stage'), canvas = $('screen'), notice = $('notice'), overlay = $('overlay');
  var kScreenW = 320, kScreenH = 200, kMaxScale = 8;
  var kSaveDir = '/save', kDemoPath = '/demo.txt', kRecordPath = '/session.demo';
  var kDemoStore = 'kel-picked-demo';

  // --- the window.kel hooks ------------------------------------------------------------
  var api = {
    tick: -1,          // the last tick that ended
    presentedTick: -1, // the tick whose picture the canvas shows
    paused: false,     // held at ?ticks=N
    ended: null,       // the game's exit status once it has ended
    error: null,
    saves: 0,          // completed saves to the browser's storage
    saving: false,
    firstPictureMs: null,
    sound: 'off',      // 'off' until a key or click, then 'worklet' or 'script'
    soundFrames: 0,    // samples handed to the audio thread
    soundPeak: 0,      // the loudest of them, 0..1
    soundPlayed: 0,    // samples the audio thread has played from the queue
    soundGaps: 0,      // times the queue ran dry while playing
    // The 320x200 picture in the machine, as the canvas shows it: indices and 6-bit DAC.
    frame: function () {
      var p = _kel_web_frame_buffer(), d = _kel_web_dac();
      return {
        tick: api.presentedTick,
        graphics: _kel_web_graphics() !== 0,
        pixels: Array.from(HEAPU8.subarray(p, p + kScreenW * kScreenH)),
        dac: Array.from(HEAPU8.subarray(d, d + 768)),
      };
    },
    scale: function () { return canvas.width / kScreenW; },
    // The keys of this game as a demo file, each at the tick it entered the buffer.
    recording: function () { return FS.readFile(kRecordPath, { encoding: 'utf8' }); },
  };
  window.kel = api;

  function show(el, text) {
    el.textContent = text;
    el.hidden = !text;
  }

  // --- the address as a command line -----------------------------------------------------
  var args = [];
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('volume')) args.push('--volume', params.get('volume'));
  if (params.get('mute') === '1') {
    args.push('--mute');
    show(notice, '');
  }
  var demoUrl = params.get('demo');
  var picked = params.get('picked') === '1' ? sessionStorage.getItem(kDemoStore) : null;
  if (demoUrl || picked !== null) args.push('--play', kDemoPath);
  Module['arguments'] = args;

  function numberSetting(name) {
    var v = params.get(name);
    if (v === null || !/^\d+$/.test(v)) return -1;
    return Number(v);
  }

  // --- storage and the demo, before the game starts ----------------------------------------
  function mountSave() {
    FS.mkdir(kSaveDir);
    FS.mount(IDBFS, {}, kSaveDir);
    addRunDependency('kel-save');
    FS.syncfs(true, function (err) {
      if (err) console.warn('kel: no saved high scores (' + err + ')');
      removeRunDependency('kel-save');
    });
  }

  function loadDemo() {
    if (picked !== null) {
      FS.writeFile(kDemoPath, picked);
      return;
    }
    if (!demoUrl) return;
    addRunDependency('kel-demo');
    fetch(demoUrl)
      .then(function (r) {
        if (!r.ok) throw new Error('HTTP ' + r.status);
        return r.text();
      })
      .then(function (text) { FS.writeFile(kDemoPath, text); })
      .catch(function (e) { api.error = 'cannot fetch demo ' + demoUrl + ': ' + e.message; })
      .finally(function () { removeRunDependency('kel-demo'); });
  }
  // The embedded data files have their own step here already.
  Module['preRun'] = (Module['preRun'] || []).concat([mountSave, loadDemo]);
  Module['print'] = function (text) { console.log(text); };
  Module['printErr'] = function (text) { console.warn(text); };

  var save = { busy: false, again: false };
  function sync() {
    if (save.busy) {
      save.again = true;
      return;
    }
    save.busy = api.saving = true;
    FS.syncfs(false, function (err) {
      save.busy = false;
      if (err) console.warn('kel: the high scores could not be saved (' + err + ')');
      else api.saves++;
      if (save.again) {
        save.again = false;
        sync();
      } else {
        api.saving = false;
      }
    });
  }

  // --- the picture -------------------------------------------------------------------------
  // The machine's picture goes to a 320x200 canvas, is scaled by a whole factor without
  // smoothing onto the visible canvas, and the page's CSS scales that to the 4:3 box with
  // smoothing: sharp pixels at any size, without the uneven widths of a plain stretch.
  var source = document.createElement('canvas');
  source.width = kScreenW;
  source.height = kScreenH;
  var sourceCtx = source.getContext('2d');
  var image = sourceCtx.createImageData(kScreenW, kScreenH);
  var screenCtx = canvas.getContext('2d', { alpha: false });

  function blit() {
    screenCtx.imageSmoothingEnabled = false;
    screenCtx.drawImage(source, 0, 0, canvas.width, canvas.height);
  }

  function layout() {
    var w = stage.clientWidth, h = stage.clientHeight;
    var boxW = Math.min(w, (h * 4) / 3), boxH = (boxW * 3) / 4;
    canvas.style.width = Math.floor(boxW) + 'px';
    canvas.style.height = Math.floor(boxH) + 'px';
    var dpr = window.devicePixelRatio || 1;
    var k = Math.max(1, Math.min(kMaxScale, Math.ceil((boxH * dpr) / kScreenH)));
    if (canvas.width !== kScreenW * k) {
      canvas.width = kScreenW * k;
      canvas.height = kScreenH * k;
      blit();
    }
  }
  // The whole page goes fullscreen, so its button is there to come back with: Esc, the
  // browser's own way out, is also the game's pause key.
  var fullscreen = $('fullscreen');
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', function () {
    fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    layout();
  });
  layout();
  fullscreen.addEventListener('click', function () {
    fullscreen.blur();
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  });

  // --- sound -------------------------------------------------------------------------------
  // The game renders each tick's samples as the tick ends; this queue holds them for the
  // audio thread. It starts playing once `prime` samples wait, which is the fixed latency,
  // and drops the oldest when the queue outgrows `limit` (the page fell behind and caught
  // up). Running dry it goes quiet and primes again.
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

  function startAudio() {
    var AC = window.AudioContext || window.webkitAudioContext;
    if (!AC) return;
    var ctx = (audio.ctx = new AC({ latencyHint: 'interactive' }));
    var prime = Math.round(ctx.sampleRate * kPrimeS), limit = Math.round(ctx.sampleRate * kLimitS);
    function live(kind) {
      audio.rate = ctx.sampleRate;
      api.sound = kind;
    }
    function scriptProcessor() {
      var fifo = new KelFifo(prime, limit);
      var node = ctx.createScriptProcessor(1024, 0, 1);
      node.onaudioprocess = function (e) {
        api.soundPlayed += fifo.pull(e.outputBuffer.getChannelData(0));
        api.soundGaps = fifo.gaps;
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
          api.soundPlayed = e.data[0];
          api.soundGaps = e.data[1];
        };
        audio.push = function (chunk) { node.port.postMessage(chunk, [chunk.buffer]); };
        audio.flush = function () { node.port.postMessage('flush'); };
        live('worklet');
      })
      .catch(scriptProcessor);
  }

  // --- the first key or click ------------------------------------------------------------
  function userGesture() {
    if (api.ended !== null) {
      playAgain();
      return;
    }
    show(notice, '');
    if (!audio.ctx) startAudio();
    else if (audio.ctx.state === 'suspended' && !document.hidden) audio.ctx.resume();
  }
  stage.addEventListener('pointerdown', userGesture);

  function playAgain() {
    if (api.saving) {
      setTimeout(playAgain, 50);
      return;
    }
    location.reload();
  }

  // --- a demo from a file ----------------------------------------------------------------
  var picker = $('demo-file');
  $('demo').addEventListener('click', function (e) {
    e.currentTarget.blur();
    picker.click();
  });
  picker.addEventListener('change', function () {
    var file = picker.files && picker.files[0];
    if (!file) return;
    file.text().then(function (text) {
      sessionStorage.setItem(kDemoStore, text);
      location.search = '?picked=1';
    });
  });

  return {
    setting: numberSetting,
    restore: function (dir) {
      // The saved files replace the defaults built into the page.
      FS.readdir(kSaveDir).forEach(function (name) {
        if (name === '.' || name === '..') return;
        FS.writeFile(dir + '/' + name, FS.readFile(kSaveDir + '/' + name));
      });
    },
    persist: function (dir, name) {
      FS.writeFile(kSaveDir + '/' + name, FS.readFile(dir + '/' + name));
      sync();
    },
    present: function (ptr) {
      image.data.set(HEAPU8.subarray(ptr, ptr + kScreenW * kScreenH * 4));
      sourceCtx.putImageData(image, 0, 0);
      blit();
      api.presentedTick = api.tick + 1;
      if (api.firstPictureMs === null) api.firstPictureMs = performance.now();
    },
    tickEnded: function (tick) {
      api.tick = tick;
    },
    audioRate: function () { return audio.push ? audio.rate : 0; },
    audioPush: function (ptr, frames) {
      var chunk = new Float32Array(frames), from = ptr >> 1;
      for (var i = 0; i < frames; i++) chunk[i] = HEAP16[from + i] / 32768;
      for (var j = 0; j < frames; j++) api.soundPeak = Math.max(api.soundPeak, Math.abs(chunk[j]));
      api.soundFrames += frames;
      audio.push(chunk);
    },
    userGesture: userGesture,
    setHidden: function (hidden) {
      if (!audio.ctx) return;
      if (hidden) {
        audio.ctx.suspend();
        if (audio.flush) audio.flush();
      } else if (audio.ctx.state === 'suspended') {
        audio.ctx.resume();
      }
    },
    paused: function (tick) {
      api.paused = true;
      show(notice, 'Held at tick ' + tick);
    },
    ended: function (status) {
      api.ended = status;
      show(overlay, 'Thanks for playing. Press a key or click to play again.');
    },
    failed: function (message) {
      api.error = api.error || message;
      show(overlay, 'kel: ' + api.error);
    },
  };
})();
