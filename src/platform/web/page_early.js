// Started as soon as the page's head is read, while the rest of the page and the game's
// code are on their way: the game's code is fetched and compiled, and the stored table and
// replays read, on the browser's own threads. page.js takes them from here.
var kelEarly = (function () {
  'use strict';
  function compile() {
    if (!window.WebAssembly || !WebAssembly.compileStreaming) return null;
    // A server that does not say application/wasm gets the slower way.
    return WebAssembly.compileStreaming(fetch('kel.wasm')).catch(function () {
      return fetch('kel.wasm')
        .then(function (r) {
          if (!r.ok) throw new Error('kel.wasm: HTTP ' + r.status);
          return r.arrayBuffer();
        })
        .then(function (bytes) { return WebAssembly.compile(bytes); });
    });
  }
  return { code: compile(), table: kelStore.load(), replays: kelStore.loadReplays() };
})();
