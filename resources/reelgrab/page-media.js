// Put into every frame of the page as its document is made: keeps the players the page's
// scripts make (hls.js, dash.js, Shaka; video.js is asked at read time), tells of media events,
// and gives the readers (read-*.js) what each <video> and <audio> plays. Nothing of the page's
// changes: its calls answer as before, its globals hold what it set, and nothing throws into it.
// The same function runs first in each worker the page makes (window is then the worker's
// global, base the address the worker was asked for): there it only tells the page what the
// worker fetched. It is one function, whole: a frame the page writes and each worker get its
// own text again.
(function main(window, base) {
  var READ = Symbol.for('reelgrab.media-elements'), STREAMS = Symbol.for('reelgrab.media-streams'), FED = Symbol.for('reelgrab.media-fed'), FOUND = Symbol.for('reelgrab.media-found');
  var HOLDING = Symbol.for('reelgrab.media-holding'), MADE = Symbol.for('reelgrab.page-made'), MADE_BLOB = Symbol.for('reelgrab.page-made-blob');
  var MAY_START = Symbol.for('reelgrab.media-may-start');
  var PENDING = Symbol.for('reelgrab.media-pending'), SHADOW = Symbol.for('reelgrab.shadow-root'), WAITS = Symbol.for('reelgrab.media-waits');
  if (Object.prototype.hasOwnProperty.call(window, READ))
    return;
  var inWorker = typeof document === 'undefined', FETCHED = '\u2063reelgrab-fetched', ownCode = '(' + main.toString() + ')';
  // Taken before any script of the page can replace them.
  var say = console.info.bind(console), define = Object.defineProperty, describe = Object.getOwnPropertyDescriptor;
  var later = queueMicrotask.bind(window), protoOf = Object.getPrototypeOf, apply = Reflect.apply, MapOf = Map, SetOf = Set, WeakSetOf = WeakSet;
  var hlsPlayers = new SetOf(), dashPlayers = new SetOf(), shakaLoads = new MapOf(), hooked = new WeakSetOf();
  var encrypted = new WeakSetOf(), wanted = new WeakSetOf(), started = new WeakSetOf();
  var MaxPlayers = 256;
  // Whatever player feeds an element through MediaSource, the address whose bytes it appends
  // first is the element's stream: buffers are known by the response that brought them, or,
  // where the player remade them (another container, a worker's work), by the media they carry
  // found in the bytes the page fetched. A piece is known by the playlist or manifest that
  // lists it. Sources are known by the blob: address made of them and by their buffers; a
  // blob: address made of fetched bytes by the response that brought them.
  var WeakMapOf = WeakMap, ArrayBufferOf = ArrayBuffer, BlobOf = window.Blob, Uint8ArrayOf = Uint8Array;
  // The script file a call of the page's came from: the innermost frame with an address.
  var ErrorOf = Error, scriptAt = /((?:https?|blob|file):[^\s()]+?):\d+:\d+/;
  function callerScript() {
    try {
      var m = scriptAt.exec(String(new ErrorOf().stack));
      return m ? m[1] : '';
    } catch (x) { return ''; }
  }
  // The script file whose code began the call under way: the outermost frame with an address.
  function outerScript() {
    try {
      var all = String(new ErrorOf().stack).match(new RegExp(scriptAt.source, 'g'));
      var m = all && scriptAt.exec(all[all.length - 1]);
      return m ? m[1] : '';
    } catch (x) { return ''; }
  }
  var fetchedFrom = new WeakMapOf(), blobSources = new MapOf(), bufferSource = new WeakMapOf(), fedFrom = new WeakMapOf();
  var blobFrom = new WeakMapOf(), blobAddresses = new MapOf(), listedIn = new MapOf(), manifests = [], shadows = new WeakMapOf();
  // Bytes the page made itself (a Blob its script built, a data: address) are had by no server:
  // each is known by a blob: address the child reads through the page, the page's own for a
  // Blob it made, one of ours for a data: address. The Blobs are kept, so an address the page
  // revokes is still read.
  var madeBlobs = new MapOf(), madeBytes = 0, dataStandIns = new MapOf(), MaxMade = 64, MaxMadeBytes = 256 * 1048576, MaxDataChars = 64 * 1048576;
  var makeObjectUrl = typeof URL.createObjectURL === 'function' ? URL.createObjectURL.bind(URL) : null;
  var fromBase64 = typeof atob === 'function' ? atob.bind(window) : null, TextEncoderOf = TextEncoder, unescapeUri = decodeURIComponent;
  function keep(set, player) {
    if (player && typeof player === 'object' && set.size < MaxPlayers)
      set.add(player);
  }
  // Tells the child under a mark, once a task however often it is called meanwhile, and a
  // parent of another origin what this frame holds (reportUp, below).
  function teller(mark) {
    var told = false;
    return function () {
      if (told)
        return;
      told = true;
      later(function () {
        told = false;
        try { say('\u2063' + mark); } catch (x) {}
        reportUp();
      });
    };
  }
  // A media element or source came or changed, or a player set one up: the page is still
  // making its players.
  var sourceChanged = teller('reelgrab-media-change');
  // A media element started, stopped or changed its source.
  var changed = teller('reelgrab-media-elements');
  // The page's method, called as before: what it was called with is noted first, what it
  // gave seen after, and its answer is the caller's.
  function wrap(owner, name, before, after) {
    try {
      for (var o = owner; o && o !== Object.prototype; o = protoOf(o)) {
        var d = describe(o, name);
        if (!d)
          continue;
        if (typeof d.value !== 'function' || hooked.has(d.value) || (!d.configurable && !d.writable))
          return false;
        var w = new Proxy(d.value, { apply: function (target, self, args) {
          if (before)
            try { before(self, args); } catch (x) {}
          var result = apply(target, self, args);
          if (after)
            try { after(result); } catch (x) {}
          return result;
        } });
        hooked.add(w);
        if (d.configurable)
          define(o, name, { value: w, writable: d.writable, enumerable: d.enumerable, configurable: true });
        else
          o[name] = w;
        return true;
      }
    } catch (x) {}
    return false;
  }
  function hookHls(Hls) {
    if (typeof Hls !== 'function' || hooked.has(Hls) || !Hls.prototype)
      return;
    hooked.add(Hls);
    var note = function (self) { keep(hlsPlayers, self); sourceChanged(); };
    wrap(Hls.prototype, 'loadSource', note);
    wrap(Hls.prototype, 'attachMedia', note);
  }
  function hookDash(dashjs) {
    if (!dashjs || (typeof dashjs !== 'object' && typeof dashjs !== 'function') || hooked.has(dashjs)
        || typeof dashjs.MediaPlayer !== 'function')
      return;
    hooked.add(dashjs);
    // MediaPlayer() makes a factory whose create() makes the player.
    wrap(dashjs, 'MediaPlayer', null, function (factory) {
      if (factory && typeof factory === 'object')
        wrap(factory, 'create', null, function (player) {
          keep(dashPlayers, player);
          if (player && typeof player === 'object')
            ['initialize', 'attachView', 'attachSource'].forEach(function (name) { wrap(player, name, sourceChanged); });
        });
    });
  }
  function hookShaka(shaka) {
    var Player = shaka && shaka.Player;
    if (typeof Player !== 'function' || hooked.has(Player) || !Player.prototype)
      return;
    hooked.add(Player);
    wrap(Player.prototype, 'load', function (self, args) {
      if (self && typeof self === 'object' && (shakaLoads.size < MaxPlayers || shakaLoads.has(self)))
        shakaLoads.set(self, args[0]);
      sourceChanged();
    });
  }
  // A global the page's player script assigns: its value is kept as the page set it, and the
  // player it names is hooked on the way. A page that declares the name itself (let, class,
  // function) or never sets it is not touched.
  function watch(name, hook, hooks) {
    try {
      if (describe(window, name))
        return;
      var value;
      define(window, name, {
        configurable: true,
        enumerable: true,
        get: function () { try { hook(value); } catch (x) {} return value; },
        set: function (v) {
          value = v;
          try {
            hook(v);
            // Hooked: from now on a plain property, as the page's assignment made it.
            if (hooks(v))
              define(window, name, { value: v, writable: true, enumerable: true, configurable: true });
          } catch (x) {}
        }
      });
    } catch (x) {}
  }
  if (!inWorker) {
    watch('Hls', hookHls, function (v) { return hooked.has(v); });
    watch('dashjs', hookDash, function (v) { return hooked.has(v); });
    watch('shaka', hookShaka, function (v) { return !!(v && v.Player && hooked.has(v.Player)); });
  }

  function fetchedAddress(data) {
    try {
      var buffer = data instanceof ArrayBufferOf ? data : data && data.buffer;
      return buffer instanceof ArrayBufferOf ? fetchedFrom.get(buffer) || '' : '';
    } catch (x) { return ''; }
  }
  function bytesOf(data) {
    try {
      if (data instanceof ArrayBufferOf)
        return new Uint8ArrayOf(data);
      if (data && data.buffer instanceof ArrayBufferOf)
        return new Uint8ArrayOf(data.buffer, data.byteOffset, data.byteLength);
    } catch (x) {}
    return null;
  }

  // The addresses a playlist or manifest the page fetched lists, each to the list that names it
  // first: a piece leads to its variant's list, that one to the master.
  var MaxListed = 100000, MaxManifests = 64;
  // A list the page made itself (a blob: or data: address) is a list too: what it names
  // whole (a base it cannot give) stands under it.
  function noteList(address, text) {
    if (typeof text !== 'string' || !address || text.length > 8 * 1048576)
      return;
    if (inWorker)
      return tellPage(address, text);
    var head = text.slice(0, 4096);
    if (/^\ufeff?\s*#EXTM3U/.test(head)) {
      var lines = text.split(/\r?\n/);
      var list = function (uri) {
        try { uri = new URL(uri, address).href; } catch (x) { return; }
        if (uri !== address && !listedIn.has(uri) && listedIn.size < MaxListed)
          listedIn.set(uri, address);
      };
      for (var i = 0; i < lines.length; ++i) {
        var line = lines[i].trim();
        if (!line)
          continue;
        if (line.charAt(0) !== '#')
          list(line);
        else if (!/^#EXT-X-(SESSION-)?KEY/.test(line)) {
          var m = /URI="([^"]*)"/.exec(line);
          if (m)
            list(m[1]);
        }
      }
    } else if (/<MPD[\s>]/.test(head) && manifests.length < MaxManifests) {
      // A manifest's pieces follow its templates ($Number$ and the like stand for any name).
      var patterns = [], hit, named = /(?:media|initialization|sourceURL)="([^"]*)"|<BaseURL>([^<]*)<\/BaseURL>/g;
      while ((hit = named.exec(text)) && patterns.length < 256) {
        var name = String(hit[1] || hit[2] || '').replace(/&amp;/g, '&').split('?')[0].split('/').pop();
        if (!name)
          continue;
        var parts = name.split(/\$[^$]*\$/).map(function (part) { return part.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'); });
        try { patterns.push(new RegExp('/' + parts.join('[^/]*') + '$')); } catch (x) {}
      }
      manifests.push({ address: address, patterns: patterns });
    }
  }
  function manifestOf(address) {
    var path;
    try { path = new URL(address).pathname; } catch (x) { return ''; }
    for (var i = manifests.length - 1; i >= 0; --i)
      for (var j = 0; j < manifests[i].patterns.length; ++j)
        if (manifests[i].patterns[j].test(path))
          return manifests[i].address;
    return '';
  }
  // The stream a fetched address belongs to: the list at the top of those naming it, or itself.
  function streamOf(address) {
    for (var depth = 0; depth < 4; ++depth) {
      var up = listedIn.get(address) || (depth === 0 ? manifestOf(address) : '');
      if (!up || up === address)
        break;
      address = up;
    }
    return address;
  }

  // In a worker: what it fetched, a copy, goes to the page under a mark the page takes out
  // before any of its own listeners sees it.
  var postToPage = inWorker && typeof window.postMessage === 'function' ? window.postMessage.bind(window) : null;
  function tellPage(address, value) {
    try {
      var message = {};
      message[FETCHED] = { address: String(address), value: value };
      postToPage(message, typeof value === 'string' ? [] : [value.buffer]);
    } catch (x) {}
  }
  // How much more (or less) the worker has under way for the page: a request, a message of the
  // page's it is handling, its own start.
  function tellBusy(delta) {
    try {
      var message = {};
      message[FETCHED] = { busy: delta };
      postToPage(message, []);
    } catch (x) {}
  }
  // A message of the page's is handled once the worker's own listeners have run: what they
  // asked for is under way by then.
  if (inWorker && postToPage)
    try {
      window.addEventListener('message', function () { setTimeout(function () { tellBusy(-1); }, 0); });
    } catch (x) {}
  // A worker run from a script of its own address runs from a wrapper here: the addresses its
  // code gives are still read against its own, as before.
  var resolve = function (address) { return address; };
  function followBase() {
    if (!base || /^blob:/i.test(base))
      return;
    resolve = function (address) {
      if (typeof address !== 'string')
        return address;
      try { return new URL(address, base).href; } catch (x) { return address; }
    };
    if (window.XMLHttpRequest)
      wrap(XMLHttpRequest.prototype, 'open', function (self, args) { if (args.length > 1) args[1] = resolve(args[1]); });
    wrap(window, 'importScripts', function (self, args) {
      for (var i = 0; i < args.length; ++i)
        args[i] = resolve(args[i]);
    });
    try {
      var here = new URL(base);
      define(window, 'location', { get: function () { return here; }, enumerable: true, configurable: true });
    } catch (x) {}
  }
  // Workers of the page's own origin first run the script above, then their own; one that
  // cannot be made so (a policy forbids blob: workers) is made as the page asked.
  function watchWorkers() {
    var WorkerOf = window.Worker, origin = '';
    if (typeof WorkerOf !== 'function' || typeof BlobOf !== 'function')
      return;
    try { origin = new URL(document.baseURI).origin; } catch (x) { return; }
    var makeUrl = URL.createObjectURL.bind(URL), slice = Array.prototype.slice;
    // The worker's own script has run once it says so: its start is under way until then.
    var startLine = 'postMessage({ ' + JSON.stringify(FETCHED) + ': { busy: -1 } });\n';
    function wrapper(address, module) {
      var call = ownCode + '(self, ' + JSON.stringify(address) + ');\n';
      if (!module)
        return makeUrl(new BlobOf([call + 'importScripts(' + JSON.stringify(address) + ');\n' + startLine], { type: 'text/javascript' }));
      var first = makeUrl(new BlobOf([call], { type: 'text/javascript' }));
      return makeUrl(new BlobOf(['import ' + JSON.stringify(first) + ';\nimport ' + JSON.stringify(address) + ';\n' + startLine],
                                { type: 'text/javascript' }));
    }
    // What each worker has under way for the page, counted with the page's own requests; a
    // worker that fails or is ended has nothing.
    var busyOf = new WeakMapOf();
    function busy(worker, delta) {
      var was = busyOf.get(worker) || 0, now = Math.max(0, Math.min(MaxWorkerBusy, was + delta));
      busyOf.set(worker, now);
      workerFlight += now - was;
      for (var n = was; n < now; ++n)
        begun();
      for (var m = now; m < was; ++m)
        ended();
    }
    var MaxWorkerBusy = 64;
    function take(event) {
      var data = event.data, told = data && typeof data === 'object' ? data[FETCHED] : null;
      if (!told)
        return;
      event.stopImmediatePropagation();
      if (typeof told.busy === 'number')
        busy(event.target, told.busy > 0 ? 1 : -1);
      else if (typeof told.value === 'string')
        noteList(told.address, told.value);
      else
        keepBytes(told.address, told.value);
    }
    try {
      var made = new Proxy(WorkerOf, { construct: function (target, args, newTarget) {
        var address = '', options = args[1], worker = null;
        try {
          address = new URL(String(args[0]), document.baseURI).href;
          if (new URL(address).origin !== origin || args.length < 1)
            address = '';
        } catch (x) { address = ''; }
        if (address)
          try {
            var module = !!(options && typeof options === 'object' && options.type === 'module');
            worker = Reflect.construct(target, [wrapper(address, module)].concat(slice.call(args, 1)), newTarget);
            worker.addEventListener('message', take);
            var own = worker;
            busy(own, 1);
            own.addEventListener('error', function () { busy(own, -MaxWorkerBusy); });
            // On this worker alone, answering as before.
            var post = own.postMessage, end = own.terminate;
            define(own, 'postMessage', { value: function () { busy(own, 1); return apply(post, own, arguments); }, writable: true, configurable: true });
            define(own, 'terminate', { value: function () { busy(own, -MaxWorkerBusy); return apply(end, own, arguments); }, writable: true, configurable: true });
          } catch (x) { worker = null; }
        return worker || Reflect.construct(target, args, newTarget);
      } });
      hooked.add(made);
      define(window, 'Worker', { value: made, writable: true, enumerable: false, configurable: true });
    } catch (x) {}
  }

  // The bytes the page fetched, copied as they come (a player may hand the originals to a
  // worker): what a player's remade buffers are looked for in. The newest are kept.
  var fetched = [], fetchedBytes = 0, keptOf = new MapOf();
  var MaxFetchedBytes = 128 * 1048576, MaxResponseBytes = 32 * 1048576, MaxFetched = 4096;
  var decoder = new TextDecoder();
  // Sources whose buffers no response has shown yet, with spans of what they were given.
  var unfed = new SetOf(), probesFor = new WeakMapOf(), MaxProbeSets = 16;
  function keepBytes(address, data) {
    var bytes = bytesOf(data), made = /^(blob|data):/i.test(address);
    if (!address || !bytes || !bytes.length || (made && inWorker))
      return;
    if (inWorker)
      return tellPage(address, bytes.slice(0, MaxResponseBytes));
    try {
      if (bytes.length < 4 * 1048576 && (bytes[0] === 0x23 || bytes[0] === 0x3c || bytes[0] === 0xef))
        noteList(address, decoder.decode(bytes));
      // What the page made is no response: a list of it is noted, its bytes are no piece.
      if (made)
        return;
      var kept = keptOf.get(address) || 0;
      if (kept >= MaxResponseBytes)
        return;
      var entry = { address: address, bytes: bytes.slice(0, MaxResponseBytes - kept) };
      if (!keptOf.has(address) && keptOf.size >= MaxFetched)
        keptOf.clear();
      keptOf.set(address, kept + entry.bytes.length);
      fetched.push(entry);
      fetchedBytes += entry.bytes.length;
      while (fetched.length > 1 && (fetchedBytes > MaxFetchedBytes || fetched.length > MaxFetched))
        fetchedBytes -= fetched.shift().bytes.length;
      unfed.forEach(function (source) {
        var sets = probesFor.get(source) || [];
        for (var i = 0; i < sets.length; ++i)
          if (holdsAny(entry.bytes, sets[i])) {
            fed(source, address);
            return;
          }
      });
    } catch (x) {}
  }
  // Spans of a buffer's media (inside its mdat box when it has one: a remade container's boxes
  // are its own), each varied enough not to be found by chance.
  function probesOf(bytes) {
    var start = 0, end = bytes.length, probes = [], Span = 32;
    for (var at = 0; at + 8 <= bytes.length;) {
      var size = bytes[at] * 16777216 + (bytes[at + 1] << 16) + (bytes[at + 2] << 8) + bytes[at + 3], header = 8;
      var type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
      if (!/^[a-z0-9 ]{4}$/i.test(type))
        break;
      if (size === 1 && at + 16 <= bytes.length) {
        size = (bytes[at + 8] * 16777216 + (bytes[at + 9] << 16) + (bytes[at + 10] << 8) + bytes[at + 11]) * 4294967296
               + bytes[at + 12] * 16777216 + (bytes[at + 13] << 16) + (bytes[at + 14] << 8) + bytes[at + 15];
        header = 16;
      } else if (size === 0)
        size = bytes.length - at;
      if (size < header)
        break;
      if (type === 'mdat') {
        start = at + header;
        end = Math.min(bytes.length, at + size);
        break;
      }
      at += size;
    }
    if (end - start < 4 * Span)
      return probes;
    for (var k = 1; k <= 4; ++k) {
      var from = start + Math.floor((end - start - Span) * k / 5), probe = bytes.slice(from, from + Span), distinct = new SetOf();
      for (var i = 0; i < probe.length; ++i)
        distinct.add(probe[i]);
      if (distinct.size >= 12)
        probes.push(probe);
    }
    return probes;
  }
  function holds(hay, probe) {
    var first = probe[0], last = hay.length - probe.length;
    for (var i = hay.indexOf(first); i !== -1 && i <= last; i = hay.indexOf(first, i + 1)) {
      var j = 1;
      while (j < probe.length && hay[i + j] === probe[j])
        ++j;
      if (j === probe.length)
        return true;
    }
    return false;
  }
  function holdsAny(hay, probes) {
    for (var p = 0; p < probes.length; ++p)
      if (holds(hay, probes[p]))
        return true;
    return false;
  }
  // The script files of the players whose sources were fed what the page fetched: what they
  // schedule is their own work of feeding (a poll of the buffer, a stall check), never a
  // player of the page's. The page's own document is none: its scripts set the page up.
  var appenders = new WeakMapOf(), playerScripts = new SetOf();
  function appendedBy(source) {
    var script = source ? callerScript() : '';
    if (!script || script === String(location.href).split('#')[0])
      return;
    if (fedFrom.has(source)) {
      if (playerScripts.size < MaxPlayers)
        playerScripts.add(script);
      return;
    }
    var scripts = appenders.get(source) || new SetOf();
    if (scripts.size < 8)
      scripts.add(script);
    appenders.set(source, scripts);
  }
  function fed(source, address) {
    unfed.delete(source);
    if (fedFrom.has(source))
      return;
    (appenders.get(source) || new SetOf()).forEach(function (script) {
      if (playerScripts.size < MaxPlayers)
        playerScripts.add(script);
    });
    fedFrom.set(source, address);
    noteFedElements(source);
    changed();
  }
  // The response that brought data, or (given probes) one holding its media, of this window.
  function found(data, probes) {
    var address = fetchedAddress(data);
    for (var i = fetched.length - 1; !address && probes && i >= 0; --i)
      if (holdsAny(fetched[i].bytes, probes))
        address = fetched[i].address;
    return address;
  }
  // The same in the windows above: a frame's player may be fed what its parent fetched.
  function foundAbove(data, probes) {
    for (var w = window, depth = 0; depth < 8; ++depth) {
      try {
        if (w === w.parent)
          return '';
        w = w.parent;
        var address = typeof w[FOUND] === 'function' ? w[FOUND](data, probes) : '';
        if (address)
          return address;
      } catch (x) { return ''; }
    }
    return '';
  }
  // What a source's buffer was given: the response itself, or media found in what was fetched.
  // The first bytes a source was given and how many in all: where the bytes came by no road
  // the page shows (a worker that runs its own script alone), the child knows the response by
  // its first bytes and its length.
  var headOf = new WeakMapOf(), HeadBytes = 256;
  function noteHead(source, data) {
    var bytes = bytesOf(data);
    if (!bytes)
      return;
    var head = headOf.get(source);
    if (!head) {
      head = { hex: '', length: 0, first: bytes.length };
      for (var i = 0; i < bytes.length && i < HeadBytes; ++i)
        head.hex += (bytes[i] < 16 ? '0' : '') + bytes[i].toString(16);
      headOf.set(source, head);
    }
    head.length += bytes.length;
  }
  function given(source, data) {
    if (!source)
      return;
    try { noteHead(source, data); } catch (x) {}
    if (fedFrom.has(source))
      return;
    var address = fetchedAddress(data) || foundAbove(data, null);
    if (address)
      return fed(source, address);
    // A source fed what nothing fetched (a stream the page makes) is not searched for ever:
    // what comes later is still looked through as it comes.
    var sets = probesFor.get(source) || [];
    if (sets.length >= MaxProbeSets)
      return;
    var bytes = bytesOf(data), probes = bytes ? probesOf(bytes) : [];
    if (!probes.length)
      return;
    address = found(data, probes) || foundAbove(data, probes);
    if (address)
      return fed(source, address);
    sets.push(probes);
    probesFor.set(source, sets);
    if (unfed.size < MaxPlayers)
      unfed.add(source);
  }
  // A player that starts over (after an error, a stall, a change of its quality) gives its
  // element a new source: the element plays what its last fed source was fed until the new
  // one is given something of its own.
  var lastFed = new WeakMapOf();
  function fedAddress(element) {
    try {
      var src = String(element.currentSrc || element.src || '');
      var source = window.MediaSource && element.srcObject instanceof MediaSource ? element.srcObject : blobSources.get(src);
      var address = source ? fedFrom.get(source) || '' : blobAddresses.get(src) || '';
      if (address)
        lastFed.set(element, address);
      else if (source)
        address = lastFed.get(element) || '';
      return address ? streamOf(address) : '';
    } catch (x) { return ''; }
  }
  // Each fed source's element, known as the source is fed: where it stands then is where its
  // stream plays, whether or not the page was read meanwhile.
  function noteFedElements(source) {
    try {
      var media = document.querySelectorAll('video,audio');
      for (var i = 0; i < media.length; ++i) {
        var e = media[i], src = String(e.currentSrc || e.src || '');
        if (e.srcObject === source || (src && blobSources.get(src) === source))
          lastFed.set(e, fedFrom.get(source));
      }
    } catch (x) {}
  }
  // Whether the element's source (or, while a new one waits for its bytes, its last) was given
  // bytes a response of the page's is known to have brought.
  // The MediaSource the element plays, given as its object or by a blob: address made of it.
  function mediaSourceOf(element) {
    var src = String(element.currentSrc || element.src || '');
    return window.MediaSource && element.srcObject instanceof MediaSource ? element.srcObject : blobSources.get(src);
  }
  function knownFed(element) {
    try {
      var source = mediaSourceOf(element);
      return !!source && fedAddress(element) !== '';
    } catch (x) { return false; }
  }
  // What the element's source was first given, where no response of the page's is known to
  // have brought it: [first bytes in hex, bytes in all], else null.
  function headFed(element) {
    try {
      var source = mediaSourceOf(element);
      var head = source && !fedFrom.has(source) ? headOf.get(source) : null;
      return head && head.hex ? [head.hex, head.length, head.first] : null;
    } catch (x) { return null; }
  }
  // A shadow root, closed ones too (their hosts are known from when they were made).
  function shadowOf(element) {
    try {
      if (element.shadowRoot)
        return element.shadowRoot;
      var w = element.ownerDocument.defaultView, f = w && w[SHADOW];
      return typeof f === 'function' ? f(element) : null;
    } catch (x) { return null; }
  }
  function absolute(address, against) {
    if (typeof address !== 'string' || address === '')
      return '';
    try { address = new URL(address, against).href; } catch (x) { return ''; }
    return /^(blob|data):/i.test(address) || address.length > 8192 ? '' : address;
  }
  // A Blob the page made, kept under its blob: address: the newest, within a count and a size.
  function keepMade(address, blob) {
    if (madeBlobs.has(address) || !(blob.size <= MaxMadeBytes))
      return;
    madeBlobs.set(address, blob);
    madeBytes += blob.size;
    madeBlobs.forEach(function (old, key) {
      if (madeBlobs.size > MaxMade || madeBytes > MaxMadeBytes) {
        madeBytes -= old.size;
        madeBlobs.delete(key);
      }
    });
  }
  // The bytes of a data: address and their type; null where it holds none.
  function dataOf(address) {
    var comma = address.indexOf(',');
    if (comma < 5 || address.length > MaxDataChars)
      return null;
    var meta = address.slice(5, comma), body = address.slice(comma + 1), bytes;
    if (/;base64$/i.test(meta)) {
      var text = fromBase64(unescapeUri(body).replace(/\s+/g, ''));
      bytes = new Uint8ArrayOf(text.length);
      for (var i = 0; i < text.length; ++i)
        bytes[i] = text.charCodeAt(i);
    } else {
      // Escapes are bytes, the rest text in UTF-8.
      var raw = new TextEncoderOf().encode(body), n = 0, hex = /^[0-9a-f]{2}$/i;
      bytes = new Uint8ArrayOf(raw.length);
      for (var j = 0; j < raw.length; ++j) {
        var digits = j + 2 < raw.length ? String.fromCharCode(raw[j + 1], raw[j + 2]) : '';
        if (raw[j] === 0x25 && hex.test(digits)) {
          bytes[n++] = parseInt(digits, 16);
          j += 2;
        } else
          bytes[n++] = raw[j];
      }
      bytes = bytes.subarray(0, n);
    }
    return { bytes: bytes, type: meta.split(';')[0] || 'text/plain' };
  }
  // What the page made itself that address names, as the blob: address the child reads it by;
  // '' for what a response brought, a MediaSource (fed: known by its buffers) and the rest.
  function madeOf(address) {
    if (typeof address !== 'string' || address === '')
      return '';
    if (/^blob:/i.test(address))
      return blobSources.has(address) || blobAddresses.has(address) || address.length > 8192 ? '' : address;
    if (!/^data:/i.test(address) || !makeObjectUrl || !fromBase64)
      return '';
    if (dataStandIns.has(address))
      return dataStandIns.get(address);
    var made = '';
    try {
      var data = dataOf(address);
      if (data) {
        var blob = new BlobOf([data.bytes], { type: data.type });
        made = makeObjectUrl(blob);
        keepMade(made, blob);
      }
    } catch (x) { made = ''; }
    if (dataStandIns.size < MaxMade)
      dataStandIns.set(address, made);
    return made;
  }
  // The Blob the page made that a blob: address of this window or a frame of its origin names.
  function blobOf(address) {
    var blob = madeBlobs.get(address);
    for (var f = 0; !blob && f < window.frames.length; ++f)
      try { var w = window.frames[f]; blob = w !== window && typeof w[MADE_BLOB] === 'function' ? w[MADE_BLOB](address) : null; } catch (x) {}
    return blob || null;
  }
  // The element each player of this window plays into, the stream it loaded there, and
  // whether the player was told to start it by itself.
  function streams() {
    var map = new MapOf();
    function set(element, address, starts) {
      if (element && typeof address === 'string' && address !== '')
        map.set(element, { address: address, starts: !!starts });
    }
    hlsPlayers.forEach(function (h) { try { set(h.media, h.url); } catch (x) {} });
    dashPlayers.forEach(function (p) {
      try {
        var s = p.getSource();
        set(p.getVideoElement(), typeof s === 'string' ? s : s && s.url, typeof p.getAutoPlay === 'function' && p.getAutoPlay());
      } catch (x) {}
    });
    shakaLoads.forEach(function (uri, p) { try { set(p.getMediaElement(), uri); } catch (x) {} });
    try {
      var players = window.videojs && typeof window.videojs.getPlayers === 'function' ? window.videojs.getPlayers() : null;
      for (var id in players || {}) {
        var p = players[id];
        if (!p)
          continue;
        try {
          var tech = p.tech_ || (typeof p.tech === 'function' ? p.tech({ IWillNotUseThisInPlugins: true }) : null);
          var element = tech && (tech.el_ || (typeof tech.el === 'function' ? tech.el() : null));
          set(element, p.currentSrc(), typeof p.autoplay === 'function' && p.autoplay());
        } catch (x) {}
      }
    } catch (x) {}
    return map;
  }
  // Every <video> and <audio> in document order, open shadow roots and frames included (one of
  // another origin as it last told): what each plays and how far it got (rows), and whether
  // each may still start (starts).
  function readAll() {
    var out = [], starts = [], maps = new MapOf();
    // What an element's own window knows of it: a frame's sources and players are its own.
    function inOwn(element, key, here, arg) {
      try {
        var w = element.ownerDocument.defaultView;
        if (w && w !== window && typeof w[key] === 'function')
          return w[key](arg);
      } catch (x) {}
      return here(arg);
    }
    function playerStream(element) {
      var windows = [];
      try { windows.push(element.ownerDocument.defaultView); } catch (x) {}
      windows.push(window);
      for (var i = 0; i < windows.length; ++i) {
        var w = windows[i];
        try {
          if (!maps.has(w))
            maps.set(w, typeof w[STREAMS] === 'function' ? w[STREAMS]() : new MapOf());
          var s = maps.get(w).get(element);
          if (s)
            return s;
        } catch (x) {}
      }
      return { address: '', starts: false };
    }
    // A frame of another origin's elements, as it last told them; its turns numbered apart.
    function fromFrame(frame) {
      var w = null;
      try { w = frame.contentWindow; } catch (x) {}
      var report = w ? frameReports.get(w) : null;
      for (var i = 0; report && i < report.rows.length && out.length < 64; ++i) {
        var row = report.rows[i].slice();
        if (row[9] > 0)
          row[9] = report.number * 1000000 + row[9];
        out.push(row);
        starts.push(!!report.starts[i]);
      }
    }
    function take(e, name) {
      try {
        var player = playerStream(e), feeds = inOwn(e, FED, fedAddress, e), src = String(e.currentSrc || e.src || '');
        // What the page made itself (a Blob, a data: address, a list it built) last: it is
        // read through the page, unless the element could not play it.
        var address = absolute(player.address, e.baseURI) || inOwn(e, MADE, madeOf, player.address) || absolute(feeds, e.baseURI)
                      || inOwn(e, MADE, madeOf, feeds) || absolute(e.currentSrc, e.baseURI) || absolute(e.src, e.baseURI)
                      || (e.error ? '' : inOwn(e, MADE, madeOf, src));
        var t = Number(e.currentTime);
        var row = [address, name === 'audio', !!e.paused, !!e.autoplay || wanted.has(e) || player.starts, !!e.ended, !!e.error, !!e.mediaKeys || encrypted.has(e),
                   Number(e.readyState) | 0, isFinite(t) && t > 0 ? t : 0, startsOf(e) || pairedBy.get(e) || 0];
        var head = address ? null : headFed(e);
        // A capture the page made plays live: told after the fed head's place.
        var live = Object.prototype.toString.call(e.srcObject) === '[object MediaStream]';
        out.push(head || live ? row.concat(head || ['', 0, -1], live ? [true] : []) : row);
        starts.push(!!inOwn(e, MAY_START, mayStart, e));
      } catch (x) {}
    }
    function visit(root, depth) {
      if (!root || depth > 8 || !root.querySelectorAll)
        return;
      var all = root.querySelectorAll('*');
      for (var i = 0; i < all.length && out.length < 64; ++i) {
        var e = all[i], name = String(e.localName || '');
        if (name === 'video' || name === 'audio')
          take(e, name);
        var shadow = shadowOf(e);
        if (shadow)
          visit(shadow, depth + 1);
        if (name === 'iframe') {
          var inner = null;
          try { inner = e.contentDocument; } catch (x) {}
          if (inner)
            visit(inner, depth + 1);
          else
            fromFrame(e);
        }
      }
    }
    pairByHandlers();
    visit(document, 0);
    // Sound the page plays from an element of no document (new Audio()) stands after them all.
    detached.forEach(function (e) {
      if (!e.isConnected && out.length < 64)
        take(e, 'audio');
    });
    return { rows: out, starts: starts };
  }
  function read() {
    return readAll().rows;
  }
  // Whether a video that has not started may still start by itself: its player feeds it (a
  // source set up a moment ago and not yet fed, a feed still taking bytes), or the page asked
  // it to play and its own source is still loading.
  var NewFeedMs = 3000, sourceSetAt = new WeakMapOf();
  function mayStart(element) {
    try {
      if (String(element.localName) !== 'video' || element.error || element.ended || started.has(element) || !element.paused)
        return false;
      var source = mediaSourceOf(element);
      if (source) {
        var at = fedAt.get(source);
        if (at === undefined)
          return clock() - (sourceSetAt.get(source) || -NewFeedMs) < NewFeedMs;
        for (var i = 0; i < source.sourceBuffers.length; ++i)
          if (source.sourceBuffers[i].updating)
            return true;
        return clock() - at < FeedIdleMs;
      }
      return (!!element.autoplay || wanted.has(element)) && element.networkState === 2 && Number(element.readyState) < 3;
    } catch (x) { return false; }
  }
  // The first player in the page's order is the video, whenever it starts: where a later video
  // plays first, each video before it that may still start is waited for (how many).
  function orderHold() {
    var all = readAll(), hold = 0;
    for (var i = 0; i < all.rows.length; ++i) {
      var row = all.rows[i];
      // Sound is no video player; one that failed is none either, unless on protected media.
      if (row[1] || (row[5] && !row[6]))
        continue;
      // Plays, stopped on protected media, or asked to play and holding a stream: the video.
      if (!row[2] || row[8] > 0 || row[6] || (row[3] && !row[5] && (row[0] || row[13])))
        return hold;
      if (all.starts[i])
        ++hold;
    }
    return 0;
  }
  // Picture and sound that one object of the page's keeps and one method of it starts
  // together, called by a handler attribute (onclick="player.toggle()"): what a click plays as
  // one, though the page is never clicked here. The object is found by its name as the
  // handler finds it, the elements by the keys the method starts (this.video.play()).
  var pairedBy = new WeakMapOf(), asked = new SetOf(), evalOf = window.eval, sourceOf = Function.prototype.toString;
  // The functions the page listens to a user's act with, and the <audio> elements of no
  // document (new Audio()) it plays or starts with a video.
  var actHandlers = new SetOf(), userActs = Object.create(null), detached = new SetOf(), MaxDetached = 16;
  ['click', 'mousedown', 'mouseup', 'pointerdown', 'pointerup', 'touchstart', 'touchend', 'keydown', 'keyup'].forEach(function (kind) { userActs[kind] = true; });
  function noteDetached(element) {
    try {
      if (element && !element.isConnected && String(element.localName) === 'audio' && detached.size < MaxDetached)
        detached.add(element);
    } catch (x) {}
  }
  var MaxHandlers = 64, MaxAsked = 256;
  var handlerKinds = '[onclick],[onmousedown],[onpointerdown],[onpointerup],[ontouchstart],[onkeydown]';
  function pairByHandlers() {
    var handlers;
    try { handlers = document.querySelectorAll(handlerKinds); } catch (x) { return; }
    for (var i = 0; i < handlers.length && i < MaxHandlers; ++i) {
      var code = '';
      for (var k = 0; k < handlers[i].attributes.length; ++k) {
        var a = handlers[i].attributes[k];
        if (/^on/i.test(a.name))
          code += String(a.value).slice(0, 4096) + ';';
      }
      pairByCode(code);
    }
    // And the functions the page listens to a user's act with (addEventListener('click', f)).
    actHandlers.forEach(function (f) {
      try { pairByCode(String(apply(sourceOf, f, [])).slice(0, 65536)); } catch (x) {}
    });
  }
  // A handler's code: what it starts itself, and what the functions and methods it calls start.
  function pairByCode(code) {
    try { pair(playedIn(code)); } catch (x) {}
    var plain = /(^|[^\w$.])([A-Za-z_$][\w$]*)\s*\(([^()]{0,512})\)/g, m;
    for (var calls = 0; (m = plain.exec(code)) && calls < MaxHandlers; ++calls)
      try { pairGiven(m[2], m[3]); } catch (x) {}
    var call = /(^|[^\w$.])([A-Za-z_$][\w$]*)\s*\.\s*([A-Za-z_$][\w$]*)\s*\(/g;
    for (var tries = 0; (m = call.exec(code)) && asked.size < MaxAsked && tries < MaxHandlers; ++tries) {
      var key = m[2] + '.' + m[3];
      // Asked again on the next read until the page has made the object (one declared
      // further on throws until then).
      try {
        if (!asked.has(key) && pairIn(m[2], m[3]))
          asked.add(key);
      } catch (x) {}
    }
  }
  // The media elements code starts by a global name (v.play()) or by id
  // (document.getElementById('v').play()), as the page holds them now.
  function playedIn(code) {
    var values = [], m, byName = /(^|[^\w$.])([A-Za-z_$][\w$]*)\s*\.\s*play\s*\(/g;
    var byId = /getElementById\s*\(\s*(['"])([^'"]{1,256})\1\s*\)\s*\.\s*play\s*\(/g;
    while ((m = byName.exec(code)) && values.length < 8)
      try { values.push(globalOf(m[2])); } catch (x) {}
    while ((m = byId.exec(code)) && values.length < 8)
      try { values.push(document.getElementById(m[2])); } catch (x) {}
    return values;
  }
  // The page's value of a global name, as its handlers see it; undefined where none is made
  // yet, or where reading it would run the page's code (a getter).
  function globalOf(name) {
    var own = describe(window, name);
    if ((own && !('value' in own)) || /^(eval|window|self|document|top|parent|this)$/.test(name))
      return undefined;
    return (0, evalOf)('typeof ' + name + ' === \'undefined\' ? undefined : ' + name);
  }
  // The first video and the first audio element among values are one turn.
  function pair(values) {
    var video = null, audio = null;
    for (var i = 0; i < values.length; ++i) {
      var e = values[i];
      if (!e || typeof e !== 'object' || !(e instanceof HTMLMediaElement))
        continue;
      if (String(e.localName) === 'video')
        video = video || e;
      else
        audio = audio || e;
    }
    if (video && audio && !pairedBy.has(video) && !pairedBy.has(audio)) {
      noteDetached(audio);
      var n = ++turns;
      pairedBy.set(video, n);
      pairedBy.set(audio, n);
    }
  }
  // A function of the page's that starts each element it is given past its plain parameters
  // (function playAll(...els) { els.forEach(e => e.play()); }), called with elements by name.
  function pairGiven(name, listed) {
    var f = globalOf(name);
    if (typeof f !== 'function')
      return;
    var text = String(apply(sourceOf, f, [])).slice(0, 65536);
    var rest = /^[^(]*\(\s*((?:[A-Za-z_$][\w$]*\s*,\s*)*)\.\.\.\s*([A-Za-z_$][\w$]*)\s*\)/.exec(text);
    // A function of plain parameters starts what it names itself.
    if (!rest)
      return pair(playedIn(text));
    var list = rest[2].replace(/\$/g, '\\$');
    var each = new RegExp('(^|[^\\w$.])' + list + '\\s*\\.\\s*(forEach|map|some|every)\\s*\\(|\\bof\\s+' + list + '\\s*\\)');
    if (!each.test(text) || !/\.\s*play\s*\(/.test(text))
      return;
    var skip = rest[1] ? rest[1].split(',').length - 1 : 0, names = listed.split(','), values = [];
    for (var i = skip; i < names.length && values.length < 8; ++i) {
      var arg = names[i].trim();
      if (/^[A-Za-z_$][\w$]*$/.test(arg))
        values.push(globalOf(arg));
    }
    pair(values);
  }
  // Whether the object was there to judge.
  function pairIn(name, method) {
    var object = globalOf(name);
    if (object === undefined)
      return !!describe(window, name);
    if (!object || typeof object !== 'object' || object instanceof Node)
      return true;
    var f = null;
    for (var o = object; o && o !== Object.prototype && !f; o = protoOf(o)) {
      var d = describe(o, method);
      if (d && typeof d.value === 'function')
        f = d.value;
      else if (d)
        return true;
    }
    if (!f)
      return true;
    var text = String(apply(sourceOf, f, [])).slice(0, 65536), startsPlay = /this\s*\.\s*([A-Za-z_$][\w$]*)\s*\.\s*play\s*\(/g, m;
    var values = [];
    while ((m = startsPlay.exec(text)) && values.length < 8) {
      var kept = describe(object, m[1]);
      values.push(kept && kept.value);
    }
    pair(values);
    return true;
  }
  define(window, STREAMS, { value: streams });
  define(window, FED, { value: fedAddress });
  define(window, MADE, { value: madeOf });
  define(window, MADE_BLOB, { value: blobOf });
  define(window, MAY_START, { value: mayStart });
  define(window, FOUND, { value: found });
  define(window, READ, { value: read });

  // Requests of the page's scripts under way (a player asking for its manifest or pieces), the
  // scripts it is still loading (a player library it adds), and video elements that autoplay
  // and are still loading: what may yet start a player.
  var inFlight = 0, xhrFlight = 0, workerFlight = 0; // the two last for a developer's log
  // In a worker the page is told: what the worker asks for is the page's request under way.
  function begun() {
    ++inFlight;
    if (inWorker)
      tellBusy(1);
  }
  function ended() {
    if (inWorker && inFlight > 0)
      tellBusy(-1);
    inFlight = Math.max(0, inFlight - 1);
  }
  // A piece a list already taken names goes to a buffer of a stream known by then, never
  // into a script: asking for it makes, moves or starts no player.
  function isPiece(address) {
    try {
      address = new URL(String(address), location.href).href;
      return listedIn.has(address) || manifestOf(address) !== '';
    } catch (x) { return false; }
  }
  if (window.XMLHttpRequest) {
    var opened = new WeakMapOf();
    wrap(XMLHttpRequest.prototype, 'open', function (self, args) { opened.set(self, args[1]); });
    wrap(XMLHttpRequest.prototype, 'send', function (self) {
      if (isPiece(opened.get(self)))
        return;
      self.addEventListener('loadstart', function () { ++xhrFlight; begun(); }, { once: true });
      self.addEventListener('loadend', function () { --xhrFlight; ended(); }, { once: true });
    });
  }
  // Read where the page reads it: its own load handler may feed the bytes before any of ours runs.
  // A getter of the page's objects, as before, that sees each value it gives.
  function watchGetter(proto, name, seen) {
    try {
      var d = proto && describe(proto, name);
      if (!d || typeof d.get !== 'function' || !d.configurable || hooked.has(d.get))
        return;
      var get = new Proxy(d.get, { apply: function (target, self, args) {
        var value = apply(target, self, args);
        try { seen(self, value); } catch (x) {}
        return value;
      } });
      hooked.add(get);
      define(proto, name, { get: get, set: d.set, enumerable: d.enumerable, configurable: true });
    } catch (x) {}
  }
  // Bytes, text or a blob a response brought: known by its address from here on.
  function answered(address, value) {
    if (!address)
      return;
    if (value instanceof ArrayBufferOf) {
      if (fetchedFrom.has(value))
        return;
      fetchedFrom.set(value, address);
      keepBytes(address, value);
    } else if (typeof value === 'string' && value.length)
      noteList(address, value);
    else if (BlobOf && value instanceof BlobOf && !blobFrom.has(value))
      blobFrom.set(value, address);
  }
  var textsRead = new WeakSetOf();
  if (window.XMLHttpRequest) {
    watchGetter(XMLHttpRequest.prototype, 'response', function (self, value) {
      if (typeof value !== 'string' || !textsRead.has(self)) {
        if (typeof value === 'string')
          textsRead.add(self);
        answered(self.responseURL, value);
      }
    });
    watchGetter(XMLHttpRequest.prototype, 'responseText', function (self, value) {
      if (self.readyState === 4 && !textsRead.has(self)) {
        textsRead.add(self);
        answered(self.responseURL, value);
      }
    });
  }
  // Whether the page's script runs on from a response's answer: what a fetch or a body read
  // settled with is handed on in the turn it settles.
  var answerTurn = false;
  function answering() {
    if (answerTurn || typeof later0 !== 'function')
      return;
    answerTurn = true;
    later0(function () { answerTurn = false; }, 0);
  }
  // A method of the page's that answers with a promise: what it settles with is seen.
  // counts: the promise counts as a request under way until it settles.
  function watchAnswer(proto, name, seen, counts) {
    var caller = null;
    wrap(proto, name, function (self) { caller = self; }, function (answer) {
      var self = caller;
      caller = null;
      if (!self || !answer || typeof answer.then !== 'function')
        return;
      if (counts)
        begun();
      answer.then(function (value) {
        answering();
        if (counts)
          ended();
        if (seen)
          try { seen(self, value); } catch (x) {}
      }, function () {
        if (counts)
          ended();
      });
    });
  }
  if (window.Response) {
    // A body is read after its headers came, often a player's script or manifest the page
    // then runs: until it is read whole, what it makes is still to come.
    ['arrayBuffer', 'text', 'blob'].forEach(function (name) {
      watchAnswer(Response.prototype, name, function (response, value) { answered(response.url, value); }, true);
    });
    ['json', 'formData'].forEach(function (name) { watchAnswer(Response.prototype, name, null, true); });
    // A stream read piece by piece (a player that plays as the file comes).
    var streamFrom = new WeakMapOf(), readerFrom = new WeakMapOf();
    watchGetter(Response.prototype, 'body', function (response, stream) {
      if (stream && response.url && !streamFrom.has(stream))
        streamFrom.set(stream, response.url);
    });
    if (window.ReadableStream) {
      var opening = null;
      wrap(ReadableStream.prototype, 'getReader', function (self) { opening = self; }, function (reader) {
        if (opening && reader && streamFrom.has(opening))
          readerFrom.set(reader, streamFrom.get(opening));
        opening = null;
      });
    }
    if (window.ReadableStreamDefaultReader)
      watchAnswer(ReadableStreamDefaultReader.prototype, 'read', function (reader, chunk) {
        var address = readerFrom.get(reader);
        if (address && chunk && chunk.value)
          keepBytes(address, chunk.value);
      });
  }
  // A blob's bytes read back are what brought the blob.
  if (BlobOf && BlobOf.prototype)
    watchAnswer(BlobOf.prototype, 'arrayBuffer', function (blob, value) { answered(blobFrom.get(blob) || '', value); }, false);
  // What a WebSocket brings is known by the socket's address: a feed with no end, which nothing
  // can ask for again.
  if (window.MessageEvent && window.WebSocket) {
    var SocketOf = window.WebSocket;
    watchGetter(MessageEvent.prototype, 'data', function (event, value) {
      var socket = event.currentTarget || event.target;
      if (socket instanceof SocketOf)
        answered(socket.url, value);
    });
  }
  // A blob made of fetched bytes is known by what brought them.
  if (BlobOf)
    try {
      var made = new Proxy(BlobOf, { construct: function (target, args, newTarget) {
        var blob = Reflect.construct(target, args, newTarget);
        try {
          var parts = args[0];
          for (var i = 0; parts && i < parts.length && i < 64; ++i) {
            var address = fetchedAddress(parts[i]) || (parts[i] instanceof BlobOf ? blobFrom.get(parts[i]) : '');
            if (address) {
              blobFrom.set(blob, address);
              break;
            }
          }
        } catch (x) {}
        return blob;
      } });
      hooked.add(made);
      define(window, 'Blob', { value: made, writable: true, enumerable: false, configurable: true });
    } catch (x) {}
  var pieceAsked = false;
  wrap(window, 'fetch', function (self, args) {
    if (typeof args[0] === 'string')
      args[0] = resolve(args[0]);
    pieceAsked = isPiece(args[0] && typeof args[0] === 'object' && 'url' in args[0] ? args[0].url : args[0]);
    if (!pieceAsked)
      begun();
  }, function (answer) {
    var piece = pieceAsked;
    pieceAsked = false;
    if (piece)
      return;
    if (answer && typeof answer.then === 'function')
      answer.then(function () { answering(); ended(); }, ended);
    else
      ended();
  });
  if (inWorker) {
    followBase();
    return;
  }
  watchWorkers();
  // A page that registers a service worker often gives its player an address only once the
  // worker controls it: until the worker is active and the page controlled (or, a moment after
  // its activation, plainly never to be), what it plays is still to come; never past 10 s.
  if (window.ServiceWorkerContainer && navigator.serviceWorker) {
    var swLater = setTimeout.bind(window), sw = navigator.serviceWorker;
    wrap(ServiceWorkerContainer.prototype, 'register', function () { begun(); }, function (answer) {
      var done = false;
      function end() { if (!done) { done = true; ended(); } }
      swLater(end, 10000);
      if (!answer || typeof answer.then !== 'function')
        return end();
      answer.then(function (registration) {
        var worker = registration && (registration.installing || registration.waiting || registration.active);
        function active() {
          if (sw.controller)
            return end();
          sw.addEventListener('controllerchange', end, { once: true });
          swLater(end, 1000);
        }
        if (!worker || worker.state === 'activated' || worker.state === 'redundant')
          return active();
        worker.addEventListener('statechange', function () {
          if (worker.state === 'activated' || worker.state === 'redundant')
            active();
        });
      }, end);
    });
  }
  // A frame the page's script makes and writes into itself (about:blank) is given none of the
  // scripts a loaded document gets: it gets this one as the page first reaches into it.
  function adopt(frame, w) {
    try {
      if (w && w !== window && !Object.prototype.hasOwnProperty.call(w, READ))
        w.eval(ownCode + '(window, \'\');');
    } catch (x) {}
  }
  if (window.HTMLIFrameElement) {
    watchGetter(HTMLIFrameElement.prototype, 'contentWindow', adopt);
    watchGetter(HTMLIFrameElement.prototype, 'contentDocument', function (frame, d) { adopt(frame, d && d.defaultView); });
  }
  function pendingHere() {
    var n = inFlight, videos = document.getElementsByTagName('video');
    for (var i = 0; i < videos.length; ++i) {
      var v = videos[i];
      try {
        // What the page does once an element starts (a player it makes then) is still to come
        // only where the page listens for its start; otherwise its source, known with its first
        // data, is all the start tells.
        var heeded = startHeeded(v, false);
        // Its bytes known to come from a stream the page fetched: what it plays is known, and
        // its start (a decoder warming up, a play() yet to settle) changes nothing of that,
        // unless the page's own script waits for that start to make or move a player.
        if (knownFed(v) && !startHeeded(v, true))
          continue;
        // Meant to play by itself and not yet started, with something to play: loading, its
        // load not yet begun or put off, or loaded (a busy machine decodes late).
        if (v.autoplay && v.paused && !v.error && !v.ended && !started.has(v) && (heeded || v.readyState < 1)
            && (v.networkState === 2 || v.readyState >= 1 || v.currentSrc || v.getAttribute('src') || v.srcObject || v.querySelector('source[src]')))
          ++n;
        // Asked to play by the page's call or its own attribute (its play event may still be
        // on its way) and holding its first data, but not yet started. One that cannot start
        // here (no data its decoders take, or waiting for a key) holds nothing.
        else if ((wanted.has(v) || v.autoplay) && (heeded || wanted.has(v)) && !v.paused && !v.error && !v.ended && !started.has(v)
                 && !encrypted.has(v) && !v.mediaKeys && v.readyState >= 1)
          ++n;
      } catch (x) {}
    }
    for (var f = 0; f < window.frames.length; ++f) {
      var w = window.frames[f];
      try {
        if (w !== window && typeof w[PENDING] === 'function')
          n += w[PENDING](false);
      } catch (x) { n += otherOrigin(w); }
    }
    return n + unsettled();
  }
  // whole: with the videos the first that plays waits for, which only the top of the page,
  // seeing every frame's, can tell.
  function pending(whole) {
    return pendingHere() + (whole ? orderHold() : 0);
  }
  define(window, PENDING, { value: pending });

  // A frame of another origin runs this script too, but neither it nor its parent can reach
  // into the other: each such frame tells its parent what it holds (its elements, whether each
  // may still start, what may still make or start one) in a message under a mark, as its media
  // change and whenever the parent asks; the parent keeps each one's last word for its reads
  // and tells its own parent in turn. Until a frame first tells (its document still to come),
  // it counts as one thing still to come, for FrameAnswerMs at most.
  var FRAME = '\u2063reelgrab-frame', frameReports = new MapOf(), frameAskedAt = new MapOf(), frameNumbers = 0, FrameAnswerMs = 5000;
  function otherOrigin(w) {
    try {
      var ask = {};
      ask[FRAME] = 'ask';
      w.postMessage(ask, '*');
    } catch (x) {}
    var report = frameReports.get(w);
    if (report)
      return report.pending;
    // A frame whose sandbox runs no script never tells: it is not waited for.
    try {
      var sandboxed = document.querySelectorAll('iframe[sandbox]');
      for (var i = 0; i < sandboxed.length; ++i)
        if (sandboxed[i].contentWindow === w && !/(^|\s)allow-scripts(\s|$)/i.test(sandboxed[i].getAttribute('sandbox')))
          return 0;
    } catch (x) {}
    if (!frameAskedAt.has(w) && frameAskedAt.size < MaxPlayers)
      frameAskedAt.set(w, clock());
    return frameAskedAt.has(w) && clock() - frameAskedAt.get(w) < FrameAnswerMs ? 1 : 0;
  }
  function reportUp() {
    var up = window.parent;
    if (inWorker || !up || up === window)
      return;
    // A parent of this origin reads this frame itself.
    try {
      if (typeof up[READ] === 'function')
        return;
    } catch (x) {}
    try {
      var all = readAll(), message = {};
      message[FRAME] = { rows: all.rows, starts: all.starts, pending: pendingHere() };
      up.postMessage(message, '*');
    } catch (x) {}
  }
  function isRow(row) {
    return Array.isArray(row) && row.length >= 10 && row.length <= 16 && typeof row[0] === 'string' && row[0].length <= 8192;
  }
  function takeReport(from, told) {
    var child = false;
    for (var f = 0; f < window.frames.length && !child; ++f)
      child = window.frames[f] === from;
    if (!child || !told || typeof told !== 'object' || !Array.isArray(told.rows) || told.rows.length > 64 || !told.rows.every(isRow)
        || !Array.isArray(told.starts) || typeof told.pending !== 'number' || (!frameReports.has(from) && frameReports.size >= MaxPlayers))
      return;
    var last = frameReports.get(from), news = !last || JSON.stringify([last.rows, last.starts]) !== JSON.stringify([told.rows, told.starts]);
    frameReports.set(from, { rows: told.rows, starts: told.starts, pending: Math.max(0, Math.min(MaxPending, told.pending | 0)),
                             number: last ? last.number : ++frameNumbers });
    if (news)
      sourceChanged();
  }
  try {
    window.addEventListener('message', function (event) {
      var told;
      try { told = event.data && typeof event.data === 'object' ? event.data[FRAME] : undefined; } catch (x) { return; }
      if (told === undefined)
        return;
      event.stopImmediatePropagation();
      if (told === 'ask') {
        if (event.source === window.parent)
          reportUp();
      } else
        takeReport(event.source, told);
    }, true);
  } catch (x) {}

  // A setter of the page's elements, as before, that tells of the change first.
  function watchSetter(proto, name) {
    try {
      var d = proto && describe(proto, name);
      if (!d || typeof d.set !== 'function' || !d.configurable || hooked.has(d.set))
        return;
      var set = new Proxy(d.set, { apply: function (target, self, args) {
        try { sourceChanged(); } catch (x) {}
        return apply(target, self, args);
      } });
      hooked.add(set);
      define(proto, name, { get: d.get, set: set, enumerable: d.enumerable, configurable: true });
    } catch (x) {}
  }
  if (window.HTMLMediaElement) {
    watchSetter(HTMLMediaElement.prototype, 'src');
    watchSetter(HTMLMediaElement.prototype, 'srcObject');
    wrap(HTMLMediaElement.prototype, 'load', sourceChanged);
    var playCalled = null;
    wrap(HTMLMediaElement.prototype, 'play', function (self) {
      playCalled = self;
      try {
        wanted.add(self);
        noteDetached(self);
        if (!startedIn.has(self))
          startedIn.set(self, starting());
      } catch (x) {}
    }, function (answer) {
      awaitPlay(playCalled, answer);
      playCalled = null;
    });
  }
  if (window.HTMLSourceElement)
    watchSetter(HTMLSourceElement.prototype, 'src');
  if (window.MediaSource) {
    var adding = null, making = null;
    wrap(MediaSource.prototype, 'addSourceBuffer', function (self) { adding = self; sourceSetAt.set(self, clock()); sourceChanged(); }, function (buffer) {
      try { if (buffer && adding) bufferSource.set(buffer, adding); } catch (x) {}
      adding = null;
    });
    wrap(URL, 'createObjectURL', function (self, args) { making = args[0]; }, function (address) {
      try {
        if (making instanceof MediaSource && typeof address === 'string' && blobSources.size < MaxPlayers) {
          blobSources.set(address, making);
          sourceSetAt.set(making, clock());
        } else if (BlobOf && making instanceof BlobOf && blobFrom.has(making) && typeof address === 'string' && blobAddresses.size < MaxPlayers)
          blobAddresses.set(address, blobFrom.get(making));
        else if (BlobOf && making instanceof BlobOf && typeof address === 'string')
          keepMade(address, making);
      } catch (x) {}
      making = null;
    });
    if (window.SourceBuffer)
      wrap(SourceBuffer.prototype, 'appendBuffer', function (self, args) {
        var fedSource = bufferSource.get(self);
        appendedBy(fedSource);
        given(fedSource, args[0]);
        feeding(self, fedSource);
      });
  }
  // Media elements the page starts together, by whatever road: in one task (a function, a
  // handler, promises of it), in a handler of an event of an element it started (the event
  // passed on as the page likes), or in a timer one of those set. Each start is
  // numbered by the turn it belongs to.
  var startedIn = new WeakMapOf(), turn = 0, turns = 0, later0 = setTimeout.bind(window);
  function starting() {
    if (!turn) {
      turn = ++turns;
      later0(function () { turn = 0; }, 0);
    }
    return turn;
  }
  function startsOf(element) { return startedIn.get(element) || 0; }
  function within(group, call, self, args) {
    var outer = turn;
    turn = group;
    try { return apply(call, self, args); } finally { turn = outer; }
  }
  // A timer set in a turn runs in it. (Animation frames are left as they are: a page that
  // makes its players in one must be seen as quiet on time.)
  ['setTimeout', 'setInterval'].forEach(function (name) {
    try {
      var own = window[name];
      if (typeof own !== 'function')
        return;
      var timer = new Proxy(own, { apply: function (target, self, args) {
        try {
          var group = turn, call = args[0];
          if (group && typeof call === 'function')
            args[0] = function () { return within(group, call, this, arguments); };
        } catch (x) {}
        return apply(target, self, args);
      } });
      hooked.add(timer);
      define(window, name, { value: timer, writable: true, enumerable: true, configurable: true });
    } catch (x) {}
  });
  // An event of an element the page started belongs to that element's turn, and so does what
  // its handlers start (events they dispatch in turn included).
  ['play', 'playing'].forEach(function (kind) {
    window.addEventListener(kind, function (event) {
      var group = startsOf(event.target);
      if (group && !turn) {
        turn = group;
        later0(function () { turn = 0; }, 0);
      }
    }, true);
  });
  // What may still make, move or start a player a moment from now: a short timer of the page's
  // not yet run, an animation frame or idle callback asked for, a play() whose promise has not
  // settled (of an element with something to play: one without waits for a source for ever). A
  // chain of timers or frames each set by the one before (a clock, an animation, a poll) counts
  // only its first links: such a page is still by then as far as its players go.
  var ShortTimerMs = 2000, MaxLinks = 3, MaxPending = 1024, timers = new MapOf(), frames = new MapOf(), idles = new MapOf();
  var shown = new MapOf(); // for a developer's log: what each counted wait is
  var plays = new MapOf(), link = 0;
  // The page's own short timers still to run (what each is, for a developer's log, into which).
  function pageTimers(which) {
    var n = 0;
    timers.forEach(function (script, id) {
      if (!playerScripts.has(script)) {
        ++n;
        if (which)
          which.push(shown.get(id) || '?');
      }
    });
    return n;
  }
  // When each source was last given bytes or took them: a fed element's play() settles as
  // the bytes it waits for are taken, and what the page awaited runs then. A player that stops
  // feeding short of a start (its first piece only, a key it waits for) leaves a play() that
  // never settles: its feed is idle.
  var FeedIdleMs = 1000, fedAt = new WeakMapOf(), feedWatched = new WeakSetOf();
  var clock = window.performance && typeof performance.now === 'function' ? performance.now.bind(performance) : Date.now;
  function feeding(buffer, fedSource) {
    if (!fedSource)
      return;
    fedAt.set(fedSource, clock());
    if (feedWatched.has(buffer))
      return;
    feedWatched.add(buffer);
    buffer.addEventListener('updateend', function () { fedAt.set(fedSource, clock()); });
  }
  function feedLive(element) {
    try {
      if (element.readyState < 1 || encrypted.has(element) || element.mediaKeys)
        return false;
      var fedSource = mediaSourceOf(element);
      var at = fedSource ? fedAt.get(fedSource) : undefined;
      if (at === undefined)
        return false;
      for (var i = 0; i < fedSource.sourceBuffers.length; ++i)
        if (fedSource.sourceBuffers[i].updating)
          return true;
      return clock() - at < FeedIdleMs;
    } catch (x) { return false; }
  }
  // A play() the feeding player's own file called is its machinery (its autoplay): the page
  // can await only its own.
  var playCalls = new SetOf();
  function pageAwaits(element) {
    var page = false;
    playCalls.forEach(function (call) { page = page || (call.element === element && !playerScripts.has(call.script)); });
    return page;
  }
  function playsUnsettled() {
    var n = 0;
    plays.forEach(function (count, element) {
      try {
        if (!element.error && (element.currentSrc || element.src || element.srcObject)
            && (!knownFed(element) || (feedLive(element) && pageAwaits(element))))
          ++n;
      } catch (x) {}
    });
    return n;
  }
  function unsettled() {
    return frames.size + idles.size + pageTimers(null) + playsUnsettled();
  }
  // For a developer's log: what of the above holds the page now.
  function holding() {
    var which = [], t = pageTimers(which);
    return 'requests ' + inFlight + ' (XMLHttpRequest ' + xhrFlight + ', workers ' + workerFlight + '), timers ' + t
      + (which.length ? ' (' + which.join('; ') + ')' : '') + ', frames ' + frames.size + ', idles ' + idles.size
      + ', plays ' + playsUnsettled() + ', videos and frames ' + (pendingHere() - inFlight - unsettled()) + ', videos before the first that plays '
      + orderHold();
  }
  define(window, HOLDING, { value: holding });
  function awaitPlay(element, answer) {
    if (!element || !answer || typeof answer.then !== 'function' || (!plays.has(element) && plays.size >= MaxPending))
      return;
    plays.set(element, (plays.get(element) || 0) + 1);
    var call = { element: element, script: callerScript() };
    if (playCalls.size < MaxPending)
      playCalls.add(call);
    var done = function () {
      playCalls.delete(call);
      var left = (plays.get(element) || 1) - 1;
      if (left > 0)
        plays.set(element, left);
      else
        plays.delete(element);
    };
    answer.then(done, done);
  }
  // A file's own code, as the file first runs or as the page's load is told (not a player's
  // machinery a page's call or a response set going), sets up the page: what it schedules then
  // may make, move or re-address a player, even where the same file feeds one.
  var loading = false;
  // The document's own load, not another target's (a response's load is a task of its own).
  function pageLoad(event) {
    return !!event && (event.type === 'DOMContentLoaded' || event.type === 'load') && (event.target === document || event.target === window);
  }
  ['DOMContentLoaded', 'load'].forEach(function (kind) {
    window.addEventListener(kind, function (event) {
      if (!pageLoad(event))
        return;
      loading = true;
      later0(function () { loading = false; }, 0);
    }, true);
  });
  // Until the zero wait above runs, tasks queued before it run too (a response's handlers, a
  // source opening): what a player's file sets there is its machinery, not the page's setting up.
  function inOtherTask() {
    var e = window.event;
    return answerTurn || (!!e && !pageLoad(e));
  }
  function settingUp() {
    try {
      var own = callerScript(), running = document.currentScript;
      if (!own || own !== outerScript())
        return false;
      return (loading && !inOtherTask()) || (!!running && !!running.src && new URL(running.src, location.href).href === own);
    } catch (x) { return false; }
  }
  // A feeding player's file may, from a callback of its own once its stream is fed, set a
  // short single wait that moves another video first or gives this one another source. Such
  // waits do not hold the decision (a player's own would hold every page), but those pending
  // at its moment are waited out afterwards and the order they leave is told again.
  var LateWaitMs = 1000, lateWaits = new MapOf(), watchedWaits = new SetOf();
  function forget(id) {
    shown.delete(id);
    lateWaits.delete(id);
    watchedWaits.delete(id);
  }
  // take: watch from now on the late waits of feeding players' files now pending (else only
  // count those watched); how many watched are still to run, frames included.
  function lateWaitsLeft(take) {
    if (take) {
      watchedWaits = new SetOf();
      lateWaits.forEach(function (script, id) {
        if (playerScripts.has(script))
          watchedWaits.add(id);
      });
    }
    var n = watchedWaits.size;
    for (var f = 0; f < window.frames.length; ++f)
      try { var w = window.frames[f]; if (w !== window && typeof w[WAITS] === 'function') n += w[WAITS](take); } catch (x) {}
    return n;
  }
  define(window, WAITS, { value: lateWaitsLeft });
  // Set by a callback's own code (at most one call of the page's below it) in a handler of an
  // event of a media element, a MediaSource or one of its buffers, or in the turn a response
  // answered: where a player's file acts on its stream's news. A player library's polls and
  // kicks come from deep in its timer machinery, with closures of its own; a wait for a
  // function the file gives the whole page (a global one) is the file's own, however many of
  // its helpers set it.
  var MaxCallbackFrames = 2, MaxHelperFrames = 6;
  function onStreamNews(call) {
    try {
      var stackFrames = String(new ErrorOf().stack).match(new RegExp(scriptAt.source, 'g'));
      var kept = typeof call === 'function' && call.name ? describe(window, String(call.name)) : null, own = !!kept && kept.value === call;
      if (!stackFrames || stackFrames.length > (own ? MaxHelperFrames : MaxCallbackFrames))
        return false;
      var e = window.event, t = e && e.eventPhase ? e.target : null;
      return answerTurn || (!!t && ((window.MediaSource && t instanceof MediaSource) || (window.SourceBuffer && t instanceof SourceBuffer)
                                    || (window.HTMLMediaElement && t instanceof HTMLMediaElement)));
    } catch (x) { return false; }
  }
  // Replaces window[name] by a call that counts what it schedules in map until it has run (an
  // interval: until it is cleared or has run as often as a chain has links).
  function counting(name, map, counts, repeats) {
    try {
      var own = window[name];
      if (typeof own !== 'function')
        return;
      var scheduler = new Proxy(own, { apply: function (target, self, args) {
        var id, mine = link + 1, call = args[0], counted = false, runs = 0;
        try {
          counted = typeof call === 'function' && mine <= MaxLinks && map.size < MaxPending && counts(args);
          if (counted)
            args[0] = function () {
              if (!repeats || ++runs >= MaxLinks) {
                map.delete(id);
                forget(id);
              }
              var outer = link;
              link = mine;
              try { return apply(call, this, arguments); } finally { link = outer; }
            };
        } catch (x) {}
        id = apply(target, self, args);
        if (counted) {
          var script = settingUp() ? '' : callerScript();
          map.set(id, script);
          if (shown.size < MaxPending)
            shown.set(id, name + ' ' + (Number(args[1]) || 0) + ' ms by ' + (script ? script.replace(/^.*\//, '') : 'the page setting up') + ' link ' + mine);
          // Set in a callback (no timer of its own under way), once: a poll repeats, a chain
          // is set from its own timer.
          if (script && !repeats && mine === 1 && !(Number(args[1]) > LateWaitMs) && lateWaits.size < MaxPending && onStreamNews(call))
            lateWaits.set(id, script);
        }
        return id;
      } });
      hooked.add(scheduler);
      define(window, name, { value: scheduler, writable: true, enumerable: true, configurable: true });
    } catch (x) {}
  }
  function short(args) { return !(Number(args[1]) > ShortTimerMs); }
  counting('setTimeout', timers, short, false);
  counting('setInterval', timers, short, true);
  counting('requestAnimationFrame', frames, function () { return true; }, false);
  // An idle callback runs late on a busy machine, but it runs: what it moves is still to come.
  counting('requestIdleCallback', idles, function () { return true; }, false);
  ['clearTimeout', 'clearInterval'].forEach(function (name) { wrap(window, name, function (self, args) { timers.delete(args[0]); forget(args[0]); }); });
  wrap(window, 'cancelAnimationFrame', function (self, args) { frames.delete(args[0]); });
  wrap(window, 'cancelIdleCallback', function (self, args) { idles.delete(args[0]); });
  var awaited = new WeakSetOf();
  // Only those a script adds once the document is parsed: the parser's own have run (or hold
  // the load event) before anything here can listen to them.
  function awaitScript(script) {
    if (document.readyState === 'loading' || !script.src || awaited.has(script) || (script.type && !/^(module|(text|application)\/(java|ecma)script)$/i.test(script.type)))
      return;
    awaited.add(script);
    begun();
    var done = function () {
      script.removeEventListener('load', done);
      script.removeEventListener('error', done);
      ended();
    };
    script.addEventListener('load', done);
    script.addEventListener('error', done);
  }
  // Media elements and sources put into the document or re-addressed, by markup or by script;
  // scripts put in, until they have run.
  var Observer = window.MutationObserver;
  function isMedia(node) {
    var name = String(node.localName || '');
    return name === 'video' || name === 'audio' || name === 'source';
  }
  function observe(root) {
    try {
      new Observer(function (records) {
        for (var i = 0; i < records.length; ++i) {
          var r = records[i];
          if (r.type === 'attributes') {
            if (isMedia(r.target))
              sourceChanged();
            continue;
          }
          for (var j = 0; j < r.addedNodes.length; ++j) {
            var n = r.addedNodes[j];
            if (n.nodeType !== 1)
              continue;
            if (String(n.localName) === 'script')
              awaitScript(n);
            else if (n.querySelectorAll)
              for (var k = 0, inner = n.querySelectorAll('script'); k < inner.length; ++k)
                awaitScript(inner[k]);
            if (isMedia(n) || (n.querySelector && n.querySelector('video,audio,source')))
              sourceChanged();
          }
        }
      }).observe(root, { childList: true, subtree: true, attributes: true, attributeFilter: ['src'] });
    } catch (x) {}
  }
  observe(document);

  // A media element starting, stopping or changing its source tells the child at once.
  var kinds = ['play', 'playing', 'pause', 'ended', 'emptied', 'loadstart', 'loadedmetadata', 'error', 'encrypted'];
  // A new source loading, or a stream that asks for a key: the page is still setting up.
  var sources = ['emptied', 'loadstart', 'encrypted'];
  function noteEncrypted(event) { try { encrypted.add(event.target); } catch (x) {} }
  // Asked to play, by its attribute or the page's call, whether or not it got far.
  function noteWanted(event) { try { wanted.add(event.target); } catch (x) {} }
  // A player's first frames are what a page often waits for to set up the next one.
  function noteStarted(event) {
    try {
      if (started.has(event.target))
        return;
      started.add(event.target);
    } catch (x) { return; }
    sourceChanged();
  }
  var ownListeners = false;
  function listen(target) {
    ownListeners = true;
    try { listenAll(target); } finally { ownListeners = false; }
  }
  function listenAll(target) {
    for (var i = 0; i < kinds.length; ++i)
      target.addEventListener(kinds[i], changed, true);
    for (var j = 0; j < sources.length; ++j)
      target.addEventListener(sources[j], sourceChanged, true);
    target.addEventListener('encrypted', noteEncrypted, true);
    target.addEventListener('play', noteWanted, true);
    target.addEventListener('playing', noteStarted, true);
  }
  listen(window);
  // Whether the page acts on a media element's start: a handler of its own for an event of it,
  // on the element (also as an on- property or attribute) or catching it on its way down.
  // Each handler is kept with the script file that set it: a player library listens to the
  // element it feeds for its own bookkeeping, the page to act once the video starts.
  var startEvents = Object.create(null), heard = new WeakMapOf(), heardAnywhere = new SetOf();
  ['loadedmetadata', 'durationchange', 'resize', 'loadeddata', 'canplay', 'canplaythrough', 'play', 'playing', 'timeupdate', 'progress',
   'suspend', 'waiting'].forEach(function (kind) { startEvents[kind] = true; });
  function heardFrom(set) {
    // Past a few files, one without an address stands for the rest: the page's own.
    set.add(set.size < 8 ? callerScript() : '');
  }
  if (window.EventTarget && window.HTMLMediaElement)
    wrap(EventTarget.prototype, 'addEventListener', function (self, args) {
      if (!ownListeners && userActs[String(args[0])] === true && typeof args[1] === 'function' && actHandlers.size < MaxHandlers)
        actHandlers.add(args[1]);
      if (ownListeners || startEvents[String(args[0])] !== true)
        return;
      var options = args[2];
      if (self instanceof HTMLMediaElement) {
        var scripts = heard.get(self) || new SetOf();
        heardFrom(scripts);
        heard.set(self, scripts);
      } else if (options === true || (options && typeof options === 'object' && options.capture)) {
        heardFrom(heardAnywhere);
      }
    });
  function byPage(scripts) {
    var page = false;
    scripts.forEach(function (script) { page = page || !playerScripts.has(script); });
    return page;
  }
  // byPage: only handlers set by other scripts than the files feeding the page's players count.
  function startHeeded(element, byPageOnly) {
    var scripts = heard.get(element);
    if (byPageOnly ? byPage(heardAnywhere) || (!!scripts && byPage(scripts)) : heardAnywhere.size > 0 || !!scripts)
      return true;
    for (var kind in startEvents)
      if (typeof element['on' + kind] === 'function')
        return true;
    return false;
  }
  // Media events stay inside a shadow root: listen there too, closed ones included, and keep
  // the closed ones for the reader.
  var host = null;
  wrap(Element.prototype, 'attachShadow', function (self) { host = self; }, function (root) {
    try { if (host && root) shadows.set(host, root); } catch (x) {}
    host = null;
    listen(root);
    observe(root);
  });
  define(window, SHADOW, { value: function (element) { return element.shadowRoot || shadows.get(element) || null; } });
})(window, '');
