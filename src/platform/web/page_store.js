// The high scores in the browser's storage: one IndexedDB record holding hiscores.kel, in
// the layout the page has always used (Emscripten's IDBFS: database "/save", store
// "FILE_DATA", the file's path as key), read and written by the page itself so that only
// that one file is ever taken, and only when it is what the game writes. Beside it, one
// record for each file of the replays folder (its index and the replays), keyed
// "/save/replays/NAME".
var kelStore = (function () {
  'use strict';
  var kDatabase = '/save', kVersion = 21, kObjects = 'FILE_DATA', kKey = '/save/hiscores.kel';
  var kFileMode = 0x81b6; // a regular file, rw-rw-rw-, as IDBFS records it
  var kFileKindMask = 0xf000, kRegularFile = 0x8000;
  var kTableBytes = 264; // the table as the game writes it, every time
  var kLockName = 'kel-hiscores';
  var kReplaysPrefix = '/save/replays/';
  var kMaxReplayBytes = 4 << 20; // a long game's demo is a few hundred kilobytes

  var connection = null;

  function reason(e) {
    if (!e) return 'the browser gave no reason';
    return (e.name && e.name !== 'Error' ? e.name + ': ' : '') + (e.message || String(e));
  }

  function open() {
    if (connection) return connection;
    connection = new Promise(function (resolve, reject) {
      var factory;
      try {
        factory = window.indexedDB;
      } catch (e) {
        reject(e); // storage blocked for this site: reading the property throws
        return;
      }
      if (!factory) {
        reject(new Error('this browser keeps no storage for the page'));
        return;
      }
      var request;
      try {
        request = factory.open(kDatabase, kVersion);
      } catch (e) {
        reject(e);
        return;
      }
      request.onupgradeneeded = function () {
        var db = request.result;
        var store = db.objectStoreNames.contains(kObjects)
          ? request.transaction.objectStore(kObjects)
          : db.createObjectStore(kObjects);
        if (!store.indexNames.contains('timestamp'))
          store.createIndex('timestamp', 'timestamp', { unique: false });
      };
      request.onsuccess = function () {
        var db = request.result;
        // A newer page in another tab may need the database: let it have it.
        db.onversionchange = function () {
          db.close();
          connection = null;
        };
        resolve(db);
      };
      request.onerror = function () { reject(request.error); };
    });
    connection.catch(function () { connection = null; });
    return connection;
  }

  function transaction(db, mode) {
    // Strict: a finished save has reached the disk, as the desktop's fsync makes sure.
    return mode === 'readwrite'
      ? db.transaction([kObjects], mode, { durability: 'strict' })
      : db.transaction([kObjects], mode);
  }

  // What a stored record is good for: {bytes} for a table, {bytes: null} for none, or
  // {bytes: null, unusable: why} for something that is not a table of this game.
  function judge(record) {
    if (record === undefined) return { bytes: null };
    if (!record || typeof record !== 'object') return { bytes: null, unusable: 'not a file' };
    if (typeof record.mode === 'number' && (record.mode & kFileKindMask) !== kRegularFile)
      return { bytes: null, unusable: 'a folder, not a file' };
    var c = record.contents;
    if (c instanceof ArrayBuffer) c = new Uint8Array(c);
    if (!(c instanceof Uint8Array)) return { bytes: null, unusable: 'not a file' };
    if (c.length !== kTableBytes)
      return { bytes: null, unusable: c.length + ' bytes where the table has ' + kTableBytes };
    return { bytes: new Uint8Array(c) };
  }

  // Whether the browser may hold the table at all: one that has never stored it has no
  // database, and looking must not make one (the first save does).
  function mayHold() {
    return new Promise(function (resolve) {
      var factory = window.indexedDB; // throws where storage is blocked
      if (!factory || !factory.databases) {
        resolve(true);
        return;
      }
      resolve(factory.databases().then(function (all) {
        return all.some(function (d) { return d.name === kDatabase; });
      }));
    });
  }

  // Resolves to {bytes} (null for none or unusable), with `unusable` or `failed` saying why
  // the stored table cannot be used. Never rejects.
  function load() {
    return mayHold()
      .then(function (held) {
        if (!held) return { bytes: null };
        return open().then(function (db) {
          return new Promise(function (resolve, reject) {
            var request = transaction(db, 'readonly').objectStore(kObjects).get(kKey);
            request.onsuccess = function () { resolve(judge(request.result)); };
            request.onerror = function () { reject(request.error); };
          });
        });
      })
      .catch(function (e) { return { bytes: null, failed: reason(e) }; });
  }

  // Resolves to null once the table is stored, or to the reason it is not. Never rejects.
  function save(bytes) {
    return open()
      .then(function (db) {
        return new Promise(function (resolve, reject) {
          var tx = transaction(db, 'readwrite');
          tx.objectStore(kObjects).put(
            { timestamp: new Date(), mode: kFileMode, contents: new Uint8Array(bytes) }, kKey);
          tx.oncomplete = function () { resolve(null); };
          tx.onabort = tx.onerror = function () {
            reject(tx.error || new Error('the browser refused the write'));
          };
          if (tx.commit) tx.commit();
        });
      })
      .catch(reason);
  }

  // The replays folder as stored: resolves to {files: {name: bytes}} (the index among them,
  // as "index.txt"), leaving out what is not a file of a replay's size; `failed` says why
  // nothing could be read. Never rejects.
  function loadReplays() {
    return mayHold()
      .then(function (held) { return held ? open() : null; })
      .then(function (db) {
        if (!db) return { files: {} };
        return new Promise(function (resolve, reject) {
          var files = {};
          var range = IDBKeyRange.bound(kReplaysPrefix, kReplaysPrefix + '\uffff');
          var request = transaction(db, 'readonly').objectStore(kObjects).openCursor(range);
          request.onsuccess = function () {
            var cursor = request.result;
            if (!cursor) {
              resolve({ files: files });
              return;
            }
            var name = String(cursor.key).slice(kReplaysPrefix.length);
            var record = cursor.value, c = record && record.contents;
            if (c instanceof ArrayBuffer) c = new Uint8Array(c);
            if (name.indexOf('/') < 0 && c instanceof Uint8Array && c.length <= kMaxReplayBytes &&
                (typeof record.mode !== 'number' || (record.mode & kFileKindMask) === kRegularFile))
              files[name] = new Uint8Array(c);
            cursor.continue();
          };
          request.onerror = function () { reject(request.error); };
        });
      })
      .catch(function (e) { return { files: {}, failed: reason(e) }; });
  }

  // Stores the files `put` ({name: bytes}) of the replays folder and removes those named in
  // `removed`, all or none. Resolves to null once done, or to the reason it is not.
  function saveReplays(put, removed) {
    return open()
      .then(function (db) {
        return new Promise(function (resolve, reject) {
          var tx = transaction(db, 'readwrite'), store = tx.objectStore(kObjects);
          Object.keys(put).forEach(function (name) {
            store.put({ timestamp: new Date(), mode: kFileMode, contents: new Uint8Array(put[name]) },
                      kReplaysPrefix + name);
          });
          removed.forEach(function (name) { store.delete(kReplaysPrefix + name); });
          tx.oncomplete = function () { resolve(null); };
          tx.onabort = tx.onerror = function () {
            reject(tx.error || new Error('the browser refused the write'));
          };
          if (tx.commit) tx.commit();
        });
      })
      .catch(reason);
  }

  // Runs `update` (a function returning a promise) while no other tab of the page runs one;
  // without the browser's locks (a page not served securely) it runs at once.
  function locked(update) {
    if (!navigator.locks || !navigator.locks.request) return update();
    return navigator.locks.request(kLockName, { mode: 'exclusive' }, update);
  }

  return {
    load: load, save: save, loadReplays: loadReplays, saveReplays: saveReplays, locked: locked,
    tableBytes: kTableBytes, maxReplayBytes: kMaxReplayBytes,
  };
})();
