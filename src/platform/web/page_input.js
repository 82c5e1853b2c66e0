// The page's own ways to press the game's keys, beside the keyboard: the touch controls
// (held ones repeat like a PC keyboard), a tap on the picture, the letter pad and the
// phone's keyboard for the name, and a gamepad. Each gives the name of a key as a demo file
// writes it; the host enters it at the start of the next tick, as it does a typed key.

// The PC keyboard's typematic repeat: a held key enters again after `delayMs`, then every
// `periodMs`. Time is given by the caller, so the schedule is the same however often it is
// asked.
class KelTypematic {
  constructor(delayMs, periodMs) {
    this.delayMs = delayMs;
    this.periodMs = periodMs;
    this.key = null;
    this.pressMs = 0;
    this.repeats = 0;
  }
  // `key` has just entered once; it repeats while it is the last key pressed and held.
  press(key, nowMs) {
    this.key = key;
    this.pressMs = nowMs;
    this.repeats = 0;
  }
  release(key) {
    if (this.key === key) this.key = null;
  }
  // The repeats that have come due by `nowMs`, in order. Each one's time is counted from
  // the press, so that the rate does not drift however long the key is held.
  due(nowMs) {
    var out = [];
    while (this.key !== null &&
           nowMs >= this.pressMs + this.delayMs + this.repeats * this.periodMs) {
      out.push(this.key);
      this.repeats++;
    }
    return out;
  }
}

// The PC's default: half a second, then 10.9 a second.
var kTypematicDelayMs = 500, kTypematicPeriodMs = 1000 / 10.9;

var kelInput = (function () {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };

  // The desktop host's controller buttons, by the browser's standard gamepad layout: the
  // D-pad as the arrows, A as Down, Start as Esc, B as Enter (to leave the name entry) and
  // Back as Q (to quit).
  var kPadButtons = [
    [12, 'Up'], [13, 'Down'], [14, 'Left'], [15, 'Right'],
    [0, 'Down'], [9, 'Esc'], [1, 'Enter'], [8, 'q'],
  ];
  // The left stick counts as an arrow beyond this deflection and lets go only well inside
  // it, as on the desktop (16000 and 8000 of 32767).
  var kStickPress = 16000 / 32767, kStickRelease = 8000 / 32767;
  // A second tap on Quit within this time quits; one tap alone only asks.
  var kQuitConfirmMs = 3000;

  var kLetterRows = ['1234567890', 'QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM'];

  // hooks: send(name) -> bool, gesture() for the first key or tap, tap() for the picture.
  // The touch controls are made from their template only once the page is up (up()) and a
  // touch screen is in use: until then they would only slow the first picture.
  function attach(hooks) {
    var repeat = new KelTypematic(kTypematicDelayMs, kTypematicPeriodMs);
    var root = document.documentElement;
    var isUp = false, touch = false, built = false, wantLetters = false;

    function useTouch() {
      if (touch) return;
      touch = true;
      root.classList.add('touch');
      build();
    }
    if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) useTouch();
    document.addEventListener('pointerdown', function (e) {
      if (e.pointerType === 'touch') useTouch();
    }, true);
    // Long presses and double taps are the game's, not the browser's.
    document.addEventListener('contextmenu', function (e) { e.preventDefault(); });

    function press(key, repeats) {
      hooks.gesture();
      if (hooks.send(key) && repeats) repeat.press(key, performance.now());
    }

    // --- a tap on the picture ------------------------------------------------------------
    $('screen').addEventListener('pointerdown', function (e) {
      e.preventDefault();
      hooks.tap();
    });

    // --- the buttons: moves repeat, pause does not, quit asks first ---------------------
    var quitButton = null, quitArmedUntil = 0, quitLabel = '';
    function disarmQuit() {
      quitArmedUntil = 0;
      if (quitButton) {
        quitButton.classList.remove('armed');
        quitButton.querySelector('.label').textContent = quitLabel;
      }
    }
    function wire(button) {
      var key = button.dataset.key, repeats = button.dataset.repeat === '1';
      if (key === 'q') {
        quitButton = button;
        quitLabel = button.querySelector('.label').textContent;
      }
      var down = false;
      button.addEventListener('pointerdown', function (e) {
        e.preventDefault();
        down = true;
        button.classList.add('down');
        if (key === 'q' && performance.now() > quitArmedUntil) {
          hooks.gesture();
          quitArmedUntil = performance.now() + kQuitConfirmMs;
          button.classList.add('armed');
          button.querySelector('.label').textContent = 'Tap again to quit';
          setTimeout(function () { if (performance.now() >= quitArmedUntil) disarmQuit(); },
                     kQuitConfirmMs + 50);
          return;
        }
        if (key === 'q') disarmQuit();
        press(key, repeats);
      });
      function up() {
        if (!down) return;
        down = false;
        button.classList.remove('down');
        repeat.release(key);
      }
      ['pointerup', 'pointercancel', 'pointerleave'].forEach(function (t) {
        button.addEventListener(t, up);
      });
    }

    // --- the letter pad and the phone's keyboard, while the game asks for a name -----------
    var letters = null, typing = null;
    function padKey(label, key, cls) {
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'pad' + (cls ? ' ' + cls : '');
      b.dataset.key = key;
      var span = document.createElement('span');
      span.className = 'label';
      span.textContent = label;
      b.appendChild(span);
      b.addEventListener('pointerdown', function (e) {
        e.preventDefault();
        press(key, false);
      });
      return b;
    }
    function buildLetters() {
      kLetterRows.forEach(function (row) {
        var line = document.createElement('div');
        line.className = 'row';
        for (var i = 0; i < row.length; i++) line.appendChild(padKey(row[i], row[i]));
        if (row === 'ZXCVBNM') line.appendChild(padKey('\u232b', 'Backspace', 'wide'));
        letters.appendChild(line);
      });
      var last = document.createElement('div');
      last.className = 'row';
      var phone = document.createElement('button');
      phone.type = 'button';
      phone.className = 'pad wide';
      phone.id = 'phone-keyboard';
      phone.textContent = 'Phone keyboard';
      // Focus must come from the tap itself, or the phone keeps its keyboard shut.
      phone.addEventListener('click', function () { typing.focus(); });
      last.appendChild(phone);
      last.appendChild(padKey('Space', 'Space', 'space'));
      last.appendChild(padKey('Enter \u21b5', 'Enter', 'wide enter'));
      letters.appendChild(last);
    }

    // The phone's keyboard types into a field kept at one placeholder character, so that
    // Backspace always has something to delete and reports itself. Keys that come with a
    // keydown the game knows (a hardware keyboard, Enter) are taken by the host before the
    // field sees them.
    var kPlaceholder = ' ';
    function resetTyping() {
      typing.value = kPlaceholder;
      typing.setSelectionRange(1, 1);
    }
    function wireTyping() {
      resetTyping();
      typing.addEventListener('input', function (e) {
        var type = e.inputType || '';
        if (type.indexOf('delete') === 0) {
          press('Backspace', false);
        } else if (type === 'insertLineBreak' || type === 'insertParagraph') {
          press('Enter', false);
        } else {
          var text = e.data || typing.value.slice(kPlaceholder.length);
          for (var i = 0; i < text.length; i++) {
            var c = text[i];
            if (c === ' ') press('Space', false);
            else if (/[A-Za-z0-9]/.test(c)) press(c, false);
          }
        }
        resetTyping();
      });
    }

    function build() {
      if (built || !isUp || !touch) return;
      built = true;
      $('app').appendChild($('touch-controls').content.cloneNode(true));
      document.querySelectorAll('.touchkey[data-key]').forEach(wire);
      letters = $('letters');
      typing = $('typing');
      buildLetters();
      wireTyping();
      showLetters(wantLetters);
    }

    // While the game asks for a name; the pad shows on a touch screen.
    function showLetters(asking) {
      wantLetters = asking;
      if (!built) return;
      var show = asking && touch;
      letters.hidden = !show;
      root.classList.toggle('naming', show);
      if (!show && document.activeElement === typing) typing.blur();
    }

    // --- the gamepad ---------------------------------------------------------------------
    var padHeld = {}, stickKey = null, padFrame = 0;
    function pollPads(nowMs) {
      var pads = navigator.getGamepads ? navigator.getGamepads() : [];
      var pad = null;
      for (var i = 0; i < pads.length && !pad; i++) if (pads[i] && pads[i].connected) pad = pads[i];
      if (!pad) return;
      kPadButtons.forEach(function (b) {
        var button = pad.buttons[b[0]], held = !!(button && button.pressed);
        var id = 'b' + b[0];
        if (held && !padHeld[id]) {
          hooks.gesture();
          if (hooks.send(b[1])) repeat.press(id, nowMs);
        } else if (!held && padHeld[id]) {
          repeat.release(id);
        }
        padHeld[id] = held;
      });
      var x = pad.axes[0] || 0, y = pad.axes[1] || 0, limit = stickKey ? kStickRelease : kStickPress;
      var key = null;
      if (Math.abs(x) >= Math.abs(y) && Math.abs(x) > limit) key = x < 0 ? 'Left' : 'Right';
      if (Math.abs(y) > Math.abs(x) && Math.abs(y) > limit) key = y < 0 ? 'Up' : 'Down';
      if (key !== stickKey) {
        if (stickKey) repeat.release('stick');
        stickKey = key;
        if (key) {
          hooks.gesture();
          if (hooks.send(key)) repeat.press('stick', nowMs);
        }
      }
    }
    // The repeat of a pad button names the key it stands for.
    function padKeyOf(id) {
      if (id === 'stick') return stickKey;
      for (var i = 0; i < kPadButtons.length; i++)
        if ('b' + kPadButtons[i][0] === id) return kPadButtons[i][1];
      return id;
    }
    // Pads are looked at only once one has made itself known (asking for them sets the
    // browser polling its devices): at each tick, and between ticks on the browser's own
    // frames, so that a short press is not missed.
    var padsKnown = 0;
    function framePads() {
      padFrame = 0;
      if (!padsKnown) return;
      pollPads(performance.now());
      padFrame = requestAnimationFrame(framePads);
    }
    window.addEventListener('gamepadconnected', function () {
      padsKnown++;
      if (!padFrame) padFrame = requestAnimationFrame(framePads);
    });
    window.addEventListener('gamepaddisconnected', function () {
      padsKnown = Math.max(0, padsKnown - 1);
    });

    return {
      // At the start of every tick: the repeats that came due, and the gamepad.
      poll: function () {
        var now = performance.now();
        if (padsKnown && navigator.getGamepads) pollPads(now);
        repeat.due(now).forEach(function (k) { hooks.send(padKeyOf(k)); });
      },
      showLetters: showLetters,
      // The first picture is on the screen: the rest of the page may come.
      up: function () {
        isUp = true;
        build();
      },
    };
  }

  return { attach: attach };
})();

if (typeof module !== 'undefined') module.exports = { KelTypematic: KelTypematic };
