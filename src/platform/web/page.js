// The page's side of the browser host, run before the game starts: the address as a
// command line, the picture and its layout, the page's messages, the high scores kept in
// the browser (page_store.js), and the window.kel hooks that tests read the machine
// through. The game calls in through kelPage.
var kelPage = (function () {
  'use strict';
  var params = new URLSearchParams(location.search);
  var $ = function (id) { return document.getElementById(id); };
  var app = $('app'), stage = $('stage'), canvas = $('screen');
  var notice = $('notice'), overlay = $('overlay'), status = $('status');
  var kScreenW = 320, kScreenH = 200, kMaxScale = 8;
  var kDemoPath = '/demo.txt', kRecordPath = '/session.demo';
  var kDemoStore = 'kel-picked-demo';
  var kMaxDemoBytes = 4 << 20; // a long game's demo is a few hundred kilobytes
  var kMaxHoldTick = Math.pow(2, 40), kMaxSpeed = 1000;

  // --- the window.kel hooks ------------------------------------------------------------
  var api = {
    tick: -1,          // the last tick that ended
    presentedTick: -1, // the tick whose picture the canvas shows
    paused: false,     // held (?ticks=N, or hold())
    ended: null,       // the game's exit status once it has ended
    error: null,       // why the game could not start
    messages: [],      // what the page told the player besides
    saves: 0,          // completed saves to the browser's storage
    saving: false,
    keepsScores: true, // false while a demo plays on a table of its own
    askingName: false, // the table screen asks for a name
    firstPictureMs: null,
    sound: 'off',      // 'off' until a key or tap, then 'worklet' or 'script'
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
    // Holds the game once `tick` has ended (Infinity lets it run), for tests that press keys
    // at exact ticks.
    hold: function (tick) {
      holdTick = tick;
      holdFromAddress = false;
      api.paused = api.paused && api.tick >= tick; // still standing, or about to go on
    },
  };
  window.kel = api;

  function show(el, text) {
    el.textContent = text;
    el.hidden = !text;
  }
  // A message for the player beside the picture; the game goes on.
  function tell(text) {
    api.messages.push(text);
    show(status, api.messages.join(' '));
  }
  // The game cannot start: said over the picture.
  function fail(text) {
    api.error = api.error || text;
    show(overlay, 'kel: ' + api.error);
  }
  function quoted(text) {
    var t = String(text);
    return JSON.stringify(t.length > 40 ? t.slice(0, 40) + '\u2026' : t);
  }

  // --- the address ---------------------------------------------------------------------
  // ?seed=N and ?volume=N go to the game's command line, which checks them; the page's own
  // settings are checked here.
  function whole(name, min, max, fallback, what) {
    if (!params.has(name)) return fallback;
    var v = params.get(name);
    if (/^\d{1,16}$/.test(v) && Number(v) >= min && Number(v) <= max) return Number(v);
    fail('?' + name + '= ' + what + ', not ' + quoted(v));
    return fallback;
  }
  var holdFromAddress = params.has('ticks');
  var holdTick = whole('ticks', 0, kMaxHoldTick, Infinity,
                       'holds the game after that tick: a whole number from 0 to ' + kMaxHoldTick);
  var speed = whole('speed', 1, kMaxSpeed, 1, 'runs the game that many times as fast: 1 to ' +
                    kMaxSpeed);

  var args = [];
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('volume')) args.push('--volume', params.get('volume'));
  if (params.get('mute') === '1') args.push('--mute');
  var demoUrl = params.get('demo');
  var picking = params.get('picked') === '1';
  var picked = picking ? sessionStorage.getItem(kDemoStore) : null;
  if (picking && picked === null) fail('the picked demo is gone: it stays only in the tab it was picked in');
  if ((demoUrl || picked !== null) && params.has('seed'))
    fail('?seed= cannot be given with a demo: the demo has its own seed');
  if (demoUrl || picked !== null) {
    args.push('--play', kDemoPath);
    // A demo replays on the table the page was built with and never touches the visitor's.
    api.keepsScores = false;
  }
  Module['arguments'] = args;
  if (params.get('mute') === '1') show(notice, '');

  // --- storage and the demo, before the game starts ----------------------------------------
  // Both start now, while the game's code is still on its way.
  var stored = api.keepsScores ? kelStore.load() : Promise.resolve({ bytes: null });
  var demoText = null;
  var demoReady = Promise.resolve();
  if (picked !== null) {
    demoText = picked;
  } else if (demoUrl) {
    demoReady = fetchDemo(demoUrl)
      .then(function (text) { demoText = text; })
      .catch(function (e) { fail('cannot fetch demo ' + demoUrl + ': ' + e.message); });
  }

  function tooLarge() {
    return new Error('larger than ' + (kMaxDemoBytes >> 20) + ' MB, which no demo of a game is');
  }
  // The demo's text, refusing one beyond the limit before it has all arrived.
  function fetchDemo(url) {
    return fetch(url).then(function (r) {
      if (!r.ok) throw new Error('HTTP ' + r.status);
      if (Number(r.headers.get('content-length')) > kMaxDemoBytes) throw tooLarge();
      if (!r.body || !r.body.getReader) {
        return r.text().then(function (t) {
          if (t.length > kMaxDemoBytes) throw tooLarge();
          return t;
        });
      }
      var reader = r.body.getReader(), parts = [], total = 0;
      function next() {
        return reader.read().then(function (step) {
          if (step.done) return new TextDecoder().decode(join(parts, total));
          total += step.value.length;
          if (total > kMaxDemoBytes) {
            reader.cancel();
            throw tooLarge();
          }
          parts.push(step.value);
          return next();
        });
      }
      return next();
    });
  }
  function join(parts, total) {
    var all = new Uint8Array(total), at = 0;
    parts.forEach(function (p) {
      all.set(p, at);
      at += p.length;
    });
    return all;
  }

  var storedTable = null;
  function waitForStart() {
    addRunDependency('kel-start');
    Promise.all([stored, demoReady]).then(function (results) {
      var s = results[0];
      if (s.failed) tell('Scores cannot be kept in this browser (' + s.failed + ').');
      if (s.unusable)
        tell('The high scores stored by this page were not usable (' + s.unusable +
             ') and were left alone; the table the game comes with is used.');
      storedTable = s.bytes;
      if (demoText !== null) FS.writeFile(kDemoPath, demoText);
      if (!api.keepsScores) tell('A demo plays on a table of its own: your scores are left as they were.');
      // With a page address the game cannot use, it does not start at all.
      if (api.error === null) removeRunDependency('kel-start');
    });
  }
  Module['preRun'] = (Module['preRun'] || []).concat([waitForStart]);
  Module['print'] = function (text) { console.log(text); };
  Module['printErr'] = function (text) { console.warn(text); };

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
  if (window.ResizeObserver) new ResizeObserver(layout).observe(stage);
  layout();
  fullscreen.addEventListener('click', function () {
    fullscreen.blur();
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  });

  // --- offline ----------------------------------------------------------------------------
  // The service worker keeps the page's files for the next visit; it is asked for once the
  // page is up, so that it never stands in the way of the first picture.
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    window.addEventListener('load', function () {
      navigator.serviceWorker
        .register('sw.js')
        // Every visit asks whether the page has a new build, which the visit after plays.
        .then(function (registration) { return registration.update().catch(function () {}); })
        .catch(function (e) { console.warn('kel: the page will not play offline (' + e.message + ')'); });
    });
  }

  // --- the first key or tap ----------------------------------------------------------------
  function gesture() {
    show(notice, '');
    if (!kelSound.started()) kelSound.start(api);
    else kelSound.wake();
  }

  function playAgain() {
    if (api.saving) {
      setTimeout(playAgain, 50);
      return;
    }
    location.reload();
  }

  // A key from the page's own controls, by its demo name; false when the game is not
  // running or has no such key.
  function send(name) {
    if (api.ended !== null || typeof _kel_web_queue_key !== 'function' || !runtimeInitialized)
      return false;
    var p = _kel_web_key_name();
    for (var i = 0; i < name.length && i < 15; i++) HEAPU8[p + i] = name.charCodeAt(i) & 0x7f;
    HEAPU8[p + Math.min(name.length, 15)] = 0;
    return _kel_web_queue_key() !== 0;
  }

  var input = kelInput.attach({
    send: send,
    gesture: gesture,
    // A tap on the picture is a key that ends the credits, the title and the table, and
    // that play and the name entry ignore; after the game it starts another.
    tap: function () {
      if (api.ended !== null) {
        playAgain();
        return;
      }
      gesture();
      send('Tab');
    },
  });
  document.addEventListener('keydown', function () {
    if (api.ended !== null) playAgain();
  });

  // --- a demo from a file ----------------------------------------------------------------
  var picker = $('demo-file');
  $('demo').addEventListener('click', function (e) {
    e.currentTarget.blur();
    picker.click();
  });
  picker.addEventListener('change', function () {
    var file = picker.files && picker.files[0];
    if (!file) return;
    if (file.size > kMaxDemoBytes) {
      tell('That file is not a demo: it is ' + tooLarge().message + '.');
      return;
    }
    file.text().then(function (text) {
      try {
        sessionStorage.setItem(kDemoStore, text);
      } catch (e) {
        tell('The demo could not be handed to the game (' + e.message + ').');
        return;
      }
      // The page's other settings stay; the demo brings its own seed.
      var next = new URLSearchParams(location.search);
      next.delete('demo');
      next.delete('seed');
      next.set('picked', '1');
      location.search = next.toString();
    });
  });

  // --- saving ------------------------------------------------------------------------------
  // The game reads its table and writes it back between beginUpdate and endUpdate; other tabs
  // of the page wait meanwhile. The table is read in from storage first (another tab may have
  // saved since), so that the game merges with it, and stored at the end if it was written.
  var update = { startUp: true, release: null, written: false };
  var saveFailedTold = false;

  function store(path) {
    api.saving = true;
    return kelStore.save(FS.readFile(path)).then(function (why) {
      api.saving = false;
      if (why === null) {
        api.saves++;
        return 1;
      }
      if (!saveFailedTold) tell('The high scores could not be saved (' + why + ').');
      saveFailedTold = true;
      return 0;
    });
  }

  function beginUpdate(path) {
    // The first is the game's start-up read, of the table read in just before it started.
    if (!api.keepsScores || update.startUp) {
      update.startUp = false;
      return Promise.resolve(1);
    }
    return new Promise(function (ready) {
      kelStore
        .locked(function () {
          return new Promise(function (release) {
            update.release = release;
            kelStore.load().then(function (s) {
              if (s.bytes) FS.writeFile(path, s.bytes);
              ready(1);
            });
          });
        })
        .catch(function (e) {
          console.warn('kel: saving without the lock of the other tabs (' + e.message + ')');
          ready(1);
        });
    });
  }

  function endUpdate(path) {
    var release = update.release, written = update.written;
    update.release = null;
    update.written = false;
    var done = written && api.keepsScores ? store(path) : Promise.resolve(1);
    return done.then(function (result) {
      if (release) release();
      return result;
    });
  }

  return {
    setting: function (name) { return name === 'speed' ? speed : -1; },
    restore: function (dir) {
      if (storedTable) FS.writeFile(dir + '/hiscores.kel', storedTable);
    },
    beginUpdate: beginUpdate,
    endUpdate: endUpdate,
    written: function () { update.written = true; },
    present: function (ptr) {
      image.data.set(HEAPU8.subarray(ptr, ptr + kScreenW * kScreenH * 4));
      sourceCtx.putImageData(image, 0, 0);
      blit();
      api.presentedTick = api.tick + 1;
      if (api.firstPictureMs === null) api.firstPictureMs = performance.now();
    },
    tickEnded: function (tick) { api.tick = tick; },
    pollInput: function () { input.poll(); },
    askingName: function (asking) {
      api.askingName = !!asking;
      input.showLetters(api.askingName && document.documentElement.classList.contains('touch'));
    },
    holdTick: function () { return holdTick; },
    held: function (tick) {
      api.paused = true;
      if (holdFromAddress) show(notice, 'Held at tick ' + tick);
    },
    audioRate: function () { return kelSound.rate(); },
    audioPush: function (ptr, frames) {
      var chunk = new Float32Array(frames), from = ptr >> 1;
      for (var i = 0; i < frames; i++) chunk[i] = HEAP16[from + i] / 32768;
      for (var j = 0; j < frames; j++) api.soundPeak = Math.max(api.soundPeak, Math.abs(chunk[j]));
      api.soundFrames += frames;
      kelSound.push(chunk);
    },
    userGesture: gesture,
    setHidden: function (hidden) { kelSound.setHidden(hidden); },
    ended: function (status) {
      api.ended = status;
      input.showLetters(false);
      var touch = document.documentElement.classList.contains('touch');
      show(overlay, 'Thanks for playing. ' + (touch ? 'Tap the picture' : 'Press a key or click') +
                    ' to play again.');
    },
    failed: function (message) {
      // The command line's words for the page's address.
      fail(String(message).replace(/^--(seed|volume)\b:?/, '?$1=').replace('--play', 'a demo'));
    },
  };
})();
