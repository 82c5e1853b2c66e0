// The page's side of the browser host, run before the game starts: the address as a
// command line, the picture and its layout, the page's messages, the high scores and their
// replays kept in the browser (page_store.js), the list of the table's rows with "watch"
// and "share", and the window.kel hooks that tests read the machine through. The game
// calls in through kelPage.
var kelPage = (function () {
  'use strict';
  var params = new URLSearchParams(location.search);
  var $ = function (id) { return document.getElementById(id); };
  var app = $('app'), stage = $('stage'), canvas = $('screen');
  var notice = $('notice'), overlay = $('overlay'), status = $('status');
  var kScreenW = 320, kScreenH = 200;
  var kDemoPath = '/demo.txt', kRecordPath = '/session.demo';
  // Where the game finds a shared replay, and the visitor's table and replays for the list.
  var kSharedPath = '/shared.demo', kVisitorDir = '/visitor';
  var kShareKey = 'replay=';
  var checkSaid = []; // what a check's game said, for the page that asked for it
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
    keepsScores: true, // false while a demo or a replay plays on a table of its own
    rows: null,        // the visitor's table as listed: [{name, level, score, replay}]
    check: null,       // a watched replay's check once done: {status, said, ms}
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
    // The address that plays the replay of row `row` (1..10) for anyone who opens it.
    shareLink: function (row) { return shareLink(row); },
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
    pageUp();
    if (checking) reportCheck(1, api.error);
  }
  // The first picture is on the screen (or none will come): the words beside it and the
  // touch controls follow, which would only have held it back.
  var up = false;
  function pageUp() {
    if (up) return;
    up = true;
    document.documentElement.classList.add('up');
    if (input) input.up();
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
  // ?watch=N plays the replay of row N of the visitor's table; #replay= holds a shared one.
  // Either is checked first, in a page of its own (?check=1) that plays it headless.
  var watchRow = whole('watch', 1, 10, -1, 'watches the replay of that row of the table: 1 to 10');
  var sharedCode = location.hash.indexOf('#' + kShareKey) === 0
    ? location.hash.slice(1 + kShareKey.length) : null;
  var watching = watchRow > 0 || sharedCode !== null;
  var checking = watching && params.get('check') === '1';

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
  if (watching && (demoUrl || picked !== null || params.has('seed')))
    fail('a replay to watch cannot be given with a demo or ?seed=: it has its own keys and seed');
  if (watchRow > 0 && sharedCode !== null) fail('?watch= and a shared replay cannot be watched at once');
  if (watching) api.keepsScores = false; // a replay plays on a table of its own
  if (demoUrl || picked !== null) {
    args.push('--play', kDemoPath);
    // A demo replays on the table the page was built with and never touches the visitor's.
    api.keepsScores = false;
  }
  Module['arguments'] = args;
  if (params.get('mute') === '1') show(notice, '');

  // --- storage and the demo, before the game starts ----------------------------------------
  // All start now, while the game's code is still on its way. The visitor's replays come with
  // their table, for a game that keeps its own and for one that watches a row.
  // The game's code and the stored table and replays are on their way already
  // (page_early.js, in the head).
  var early = window.kelEarly || { code: null, table: kelStore.load(), replays: kelStore.loadReplays() };
  if (early.code) {
    Module['instantiateWasm'] = function (imports, receive) {
      early.code
        .then(function (code) { return WebAssembly.instantiate(code, imports); })
        .then(function (instance) { receive(instance); })
        .catch(function (e) { fail('the game could not be loaded (' + e.message + ')'); });
      return {};
    };
  }
  var ownTable = api.keepsScores || watchRow > 0;
  var stored = ownTable ? early.table : Promise.resolve({ bytes: null });
  var storedReplays = ownTable ? early.replays : Promise.resolve({ files: {} });
  var sharedText = null;
  var sharedReady = sharedCode === null ? Promise.resolve()
    : unpackReplay(sharedCode)
      .then(function (text) { sharedText = text; })
      .catch(function (e) { fail('the link holds no replay this page can read (' + e.message + ')'); });
  var checked = watching && !checking ? checkReplay() : Promise.resolve(null);
  if (watching && !checking) show(overlay, 'Checking the replay first, played headless\u2026');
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
      return readText(r.body);
    });
  }
  // A stream's bytes as text, refusing more than a demo holds as they arrive.
  function readText(stream) {
    var reader = stream.getReader(), parts = [], total = 0;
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
  }

  // --- a replay in a link: its demo deflated, in base64url ----------------------------------
  function packReplay(bytes) {
    var deflated = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Response(deflated).arrayBuffer().then(function (buffer) {
      var b = new Uint8Array(buffer), text = '';
      for (var i = 0; i < b.length; i++) text += String.fromCharCode(b[i]);
      return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
    });
  }
  function unpackReplay(code) {
    return Promise.resolve().then(function () {
      if (!/^[A-Za-z0-9_-]+$/.test(code)) throw new Error('not base64url');
      var text = atob(code.replace(/-/g, '+').replace(/_/g, '/'));
      var bytes = new Uint8Array(text.length);
      for (var i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
      return readText(new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')));
    });
  }

  // --- the check of a replay to watch ----------------------------------------------------------
  // Played headless in a page of its own first, it must earn its row again; only then is it
  // shown. That page says how it went (reportCheck) and is gone.
  function checkReplay() {
    var started = performance.now();
    return new Promise(function (resolve) {
      var frame = document.createElement('iframe');
      var q = new URLSearchParams({ check: '1', mute: '1' });
      if (watchRow > 0) q.set('watch', String(watchRow));
      frame.hidden = true;
      frame.src = location.pathname + '?' + q + (sharedCode !== null ? location.hash : '');
      window.addEventListener('message', function heard(e) {
        if (e.source !== frame.contentWindow || !e.data || !e.data.kelCheck) return;
        window.removeEventListener('message', heard);
        frame.remove();
        resolve({ status: e.data.status, said: e.data.said, ms: performance.now() - started });
      });
      document.body.appendChild(frame);
    });
  }
  function reportCheck(status, said) {
    if (window.parent === window) return;
    window.parent.postMessage({ kelCheck: true, status: status, said: said || checkSaid.join(' ') },
                              location.origin);
  }
  function join(parts, total) {
    var all = new Uint8Array(total), at = 0;
    parts.forEach(function (p) {
      all.set(p, at);
      at += p.length;
    });
    return all;
  }

  var storedTable = null, storedReplayFiles = {};
  function waitForStart() {
    addRunDependency('kel-start');
    Promise.all([stored, demoReady, storedReplays, sharedReady, checked]).then(function (results) {
      var s = results[0], check = results[4];
      storedReplayFiles = results[2].files;
      if (sharedText !== null) FS.writeFile(kSharedPath, sharedText);
      if (check) {
        api.check = check;
        show(overlay, '');
        var said = String(check.said).replace(/^kel: /, '');
        if (check.status === 0) tell('Checked first, played headless: ' + said + '.');
        else fail(said.replace(/: it is no proof of that row$/, '') + '. It is not shown as proof.');
      }
      if (s.failed) tell('Scores cannot be kept in this browser (' + s.failed + ').');
      if (s.unusable)
        tell('The high scores stored by this page were not usable (' + s.unusable +
             ') and were left alone; the table the game comes with is used.');
      storedTable = s.bytes;
      if (demoText !== null) FS.writeFile(kDemoPath, demoText);
      if (watching && !checking)
        tell('A replay plays on a table of its own: your scores are left as they were.');
      else if (!api.keepsScores && !checking)
        tell('A demo plays on a table of its own: your scores are left as they were.');
      // With a page address the game cannot use, it does not start at all.
      if (api.error === null) removeRunDependency('kel-start');
    });
  }
  Module['preRun'] = (Module['preRun'] || []).concat([waitForStart]);
  Module['print'] = function (text) {
    if (checking && /^kel: /.test(text)) checkSaid.push(text);
    console.log(text);
  };
  Module['printErr'] = function (text) {
    if (checking && /^kel: /.test(text)) checkSaid.push(text);
    console.warn(text);
  };

  // --- the picture -------------------------------------------------------------------------
  // The machine's picture, RGBA in the game's memory, goes straight onto the 320x200 canvas,
  // and the browser scales that to the largest 4:3 box the stage holds, with square-edged
  // pixels. The page's CSS sizes the box; where the browser cannot, this does.
  var screenCtx = canvas.getContext('2d', { alpha: false });
  var picture = null; // an ImageData over the game's picture
  function showPicture(ptr) {
    if (!picture || picture.data.buffer !== HEAPU8.buffer) {
      var bytes = new Uint8ClampedArray(HEAPU8.buffer, ptr, kScreenW * kScreenH * 4);
      picture = new ImageData(bytes, kScreenW, kScreenH);
    }
    screenCtx.putImageData(picture, 0, 0);
  }

  var sizedByCss = !!(window.CSS && CSS.supports && CSS.supports('width', '1cqw'));
  function layout() {
    if (sizedByCss) return;
    var boxW = Math.min(stage.clientWidth, (stage.clientHeight * 4) / 3);
    canvas.style.width = Math.floor(boxW) + 'px';
    canvas.style.height = Math.floor((boxW * 3) / 4) + 'px';
  }
  if (!sizedByCss) {
    window.addEventListener('resize', layout);
    if (window.ResizeObserver) new ResizeObserver(layout).observe(stage);
    else layout();
  }
  // The whole page goes fullscreen, so its button is there to come back with: Esc, the
  // browser's own way out, is also the game's pause key.
  var fullscreen = $('fullscreen');
  document.addEventListener('fullscreenchange', function () {
    fullscreen.textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    layout();
  });
  fullscreen.addEventListener('click', function () {
    fullscreen.blur();
    if (document.fullscreenElement) document.exitFullscreen();
    else if (document.documentElement.requestFullscreen) document.documentElement.requestFullscreen();
  });

  // --- offline ----------------------------------------------------------------------------
  // The service worker keeps the page's files for the next visit; it is asked for once the
  // page is up, so that it never stands in the way of the first picture.
  if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol) && !checking) {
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
    if (!watching) {
      location.reload();
      return;
    }
    // After a replay, a game of the player's own.
    var next = new URLSearchParams(location.search);
    next.delete('watch');
    var query = next.toString();
    location.href = location.pathname + (query ? '?' + query : '');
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
  if (up) input.up();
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
  var update = { startUp: true, release: null, written: false, put: {}, removed: {} };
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
            Promise.all([kelStore.load(), kelStore.loadReplays()]).then(function (loaded) {
              if (loaded[0].bytes) FS.writeFile(path, loaded[0].bytes);
              // The replays' index as another tab may have left it, for the game to link to.
              if (!loaded[1].failed) placeIndex(dirOf(path), loaded[1].files['index.txt']);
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
    // The table first; its replays after, so that a replay that cannot be kept costs only
    // itself.
    return done.then(function (result) {
      return storeReplays().then(function () {
        if (release) release();
        if (written) refreshList();
        return result;
      });
    });
  }

  function storeReplays() {
    var put = {}, removed = Object.keys(update.removed);
    Object.keys(update.put).forEach(function (name) {
      try {
        put[name] = FS.readFile(update.put[name]);
      } catch (e) {}
    });
    update.put = {};
    update.removed = {};
    if (!api.keepsScores || (!Object.keys(put).length && !removed.length)) return Promise.resolve();
    return kelStore.saveReplays(put, removed).then(function (why) {
      if (why !== null) tell("This game's replay could not be kept (" + why + '); its score is saved.');
    });
  }

  function dirOf(path) { return path.slice(0, path.lastIndexOf('/')); }
  function makeDir(dir) {
    try {
      FS.mkdir(dir);
    } catch (e) {} // it is there already
  }
  // The replays' index in `dir`'s replays folder: `bytes`, or none when it is undefined.
  function placeIndex(dir, bytes) {
    var index = dir + '/replays/index.txt';
    if (bytes) {
      makeDir(dir + '/replays');
      FS.writeFile(index, bytes);
    } else {
      try {
        FS.unlink(index);
      } catch (e) {}
    }
  }
  function placeReplays(dir, files) {
    makeDir(dir + '/replays');
    Object.keys(files).forEach(function (name) { FS.writeFile(dir + '/replays/' + name, files[name]); });
  }

  // --- the table's rows beside the picture, with their replays -------------------------------
  var builtInTable = null, listing = Promise.resolve();
  var rowsList = $('rows'), shareBox = $('share-link');

  function refreshList() {
    if (checking) return;
    listing = listing.then(function () {
      return Promise.all([kelStore.load(), kelStore.loadReplays()]).then(function (loaded) {
        var table = loaded[0].bytes || builtInTable;
        if (!table || !runtimeInitialized) return;
        makeDir(kVisitorDir);
        FS.writeFile(kVisitorDir + '/hiscores.kel', table);
        placeIndex(kVisitorDir, loaded[1].files['index.txt']);
        api.rows = JSON.parse(UTF8ToString(_kel_web_rows()));
        showRows(api.rows || []);
      });
    }).catch(function (e) { console.warn('kel: the high scores cannot be listed (' + e.message + ')'); });
  }

  function showRows(rows) {
    rowsList.textContent = '';
    rows.forEach(function (r, i) {
      var li = document.createElement('li');
      if (i + 1 === watchRow) li.className = 'watched';
      var cells = [['row', (i + 1) + '.'], ['name', r.name || '\u2014'], ['level', String(r.level)],
                   ['score', String(r.score)]];
      cells.forEach(function (c) {
        var span = document.createElement('span');
        span.className = c[0];
        span.textContent = c[1];
        li.appendChild(span);
      });
      if (r.replay) {
        [['watch', 'Watch', 'Watch how this row was played'],
         ['share', 'Share', 'A link that plays this row for anyone who opens it']].forEach(function (b) {
          var button = document.createElement('button');
          button.type = 'button';
          button.tabIndex = -1;
          button.className = b[0];
          button.textContent = b[1];
          button.title = b[2];
          button.dataset.row = String(i + 1);
          li.appendChild(button);
        });
      }
      rowsList.appendChild(li);
    });
    var scores = $('scores');
    if (scores.hidden) {
      // Open beside the picture; folded away under a touch screen's keys.
      scores.open = !document.documentElement.classList.contains('touch');
      scores.hidden = false;
    }
  }

  rowsList.addEventListener('click', function (e) {
    var button = e.target.closest('button');
    if (!button) return;
    button.blur();
    var row = Number(button.dataset.row);
    if (button.className === 'watch') {
      var next = new URLSearchParams(location.search);
      ['watch', 'demo', 'picked', 'seed', 'ticks', 'check'].forEach(function (k) { next.delete(k); });
      next.set('watch', String(row));
      location.href = location.pathname + '?' + next;
      return;
    }
    shareLink(row).then(function (link) {
      shareBox.value = link;
      shareBox.hidden = false;
      shareBox.select();
      var copied = navigator.clipboard && navigator.clipboard.writeText
        ? navigator.clipboard.writeText(link).then(function () { return true; }, function () { return false; })
        : Promise.resolve(false);
      copied.then(function (yes) {
        tell(yes ? 'The link to row ' + row + "'s replay is copied." : 'The link to row ' + row +
             "'s replay is below; copy it from there.");
      });
    }, function (e) { tell('No link to row ' + row + "'s replay: " + e.message + '.'); });
  });

  // The address that plays row `row`'s replay: the demo itself, deflated, after the #.
  function shareLink(row) {
    return kelStore.loadReplays().then(function (loaded) {
      var r = api.rows && api.rows[row - 1];
      var bytes = r && r.replay && loaded.files[r.replay];
      if (!bytes) throw new Error('row ' + row + ' has no replay kept here');
      return packReplay(bytes).then(function (code) {
        return location.origin + location.pathname + '#' + kShareKey + code;
      });
    });
  }

  return {
    setting: function (name) { return name === 'speed' ? speed : -1; },
    restore: function (dir) {
      builtInTable = FS.readFile(dir + '/hiscores.kel');
      if (storedTable) FS.writeFile(dir + '/hiscores.kel', storedTable);
      if (ownTable) placeReplays(dir, storedReplayFiles);
      refreshList();
    },
    watch: function () { return watchRow > 0 ? watchRow : sharedText !== null ? 0 : -1; },
    keepsScores: function () { return api.keepsScores; },
    checking: function () { return checking; },
    replayChanged: function (path, kept) {
      var name = path.slice(path.lastIndexOf('/') + 1);
      if (kept) {
        update.put[name] = path;
        delete update.removed[name];
      } else {
        update.removed[name] = true;
        delete update.put[name];
      }
    },
    beginUpdate: beginUpdate,
    endUpdate: endUpdate,
    written: function () { update.written = true; },
    present: function (ptr) {
      showPicture(ptr);
      api.presentedTick = api.tick + 1;
      if (api.firstPictureMs === null) {
        api.firstPictureMs = performance.now();
        setTimeout(pageUp);
      }
    },
    tickEnded: function (tick) { api.tick = tick; },
    pollInput: function () { input.poll(); },
    askingName: function (asking) {
      api.askingName = !!asking;
      input.showLetters(api.askingName);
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
      if (checking) reportCheck(status);
      input.showLetters(false);
      var touch = document.documentElement.classList.contains('touch');
      var how = touch ? 'Tap the picture' : 'Press a key or click';
      show(overlay, watching ? 'The replay has ended. ' + how + ' to play a game of your own.'
                             : 'Thanks for playing. ' + how + ' to play again.');
    },
    failed: function (message) {
      // The command line's words for the page's address.
      fail(String(message).replace(/^--(seed|volume)\b:?/, '?$1=').replace('--play', 'a demo'));
    },
  };
})();
