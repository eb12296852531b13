// Tells what the page's own requests carry that a download of the same stream must carry too,
// and when the page has had the answer to one: before that, nothing else may ask for the same
// address (a server may answer it once only). Under marks on the console, before the page's own
// scripts run, in every frame:
//   carried: the headers a script set on an XMLHttpRequest or gave a fetch (its init, its
//     Request), the Origin of a request across origins, the document that asked and its
//     referrer policy; an address-less record gives the policy of the page's own document;
//   answered: the address of a request (an XMLHttpRequest, a fetch, a media element's) whose
//     answer came.
// The page's calls answer as before: the same functions, names and lengths, nothing thrown.
(function () {
  var say = console.info.bind(console), stringify = JSON.stringify, apply = Reflect.apply, define = Object.defineProperty;
  var URLOf = URL, HeadersOf = window.Headers, RequestOf = window.Request, WeakMapOf = WeakMap;
  // Taken before the media elements' script watches it: a listener of ours is no page's handler
  // waiting for a video's start.
  var listen = EventTarget.prototype.addEventListener;
  var CARRIED = '\u2063reelgrab-carried:', ANSWERED = '\u2063reelgrab-answered:';
  // A page that asks endlessly cannot flood the console's reader.
  var MaxCarried = 600, MaxAnswered = 4000, carriedTold = 0, answeredTold = 0;

  function absolute(url) {
    try { return new URLOf(String(url), document.baseURI).href.split('#')[0]; } catch (e) { return ''; }
  }
  // The referrer policy a request goes out under: its own, else its document's <meta>.
  function policyOf(own) {
    if (own)
      return String(own);
    var policy = '', metas = document.getElementsByTagName('meta');
    for (var i = 0; i < metas.length; ++i)
      if (String(metas[i].name).toLowerCase() === 'referrer' && metas[i].content)
        policy = metas[i].content;
    return policy;
  }
  function tellCarried(url, pairs, cors, policy) {
    var address = absolute(url);
    if (carriedTold >= MaxCarried || !/^https?:/i.test(address))
      return;
    var headers = pairs.slice(0, 32), origin = location.origin;
    if (cors && origin && origin !== 'null' && new URLOf(address).origin !== origin)
      headers.push(['Origin', origin]);
    var p = policyOf(policy);
    // A request of the page's own document under its own policy tells nothing more.
    if (!headers.length && !p && window === window.top)
      return;
    ++carriedTold;
    try { say(CARRIED + stringify({ url: address, frame: location.href, policy: p, headers: headers })); } catch (e) {}
  }
  function tellAnswered(url) {
    var address = absolute(url);
    if (answeredTold >= MaxAnswered || !/^https?:/i.test(address))
      return;
    ++answeredTold;
    try { say(ANSWERED + address); } catch (e) {}
  }
  // The page's function, called as before, with a look at each call first.
  function watch(owner, name, look) {
    try {
      var d = Object.getOwnPropertyDescriptor(owner, name);
      if (!d || typeof d.value !== 'function' || !d.configurable)
        return;
      var watched = new Proxy(d.value, { apply: function (target, self, args) {
        try { look(self, args); } catch (e) {}
        return apply(target, self, args);
      } });
      define(owner, name, { value: watched, writable: d.writable, enumerable: d.enumerable, configurable: true });
    } catch (e) {}
  }

  var X = window.XMLHttpRequest && XMLHttpRequest.prototype;
  if (X) {
    var opened = new WeakMapOf();
    watch(X, 'open', function (self, args) { opened.set(self, { url: args[1], headers: [] }); });
    watch(X, 'setRequestHeader', function (self, args) {
      var o = opened.get(self);
      if (o && args.length > 1)
        o.headers.push([String(args[0]), String(args[1])]);
    });
    watch(X, 'send', function (self) {
      var o = opened.get(self);
      if (!o)
        return;
      tellCarried(o.url, o.headers, true, '');
      var told = false;
      var answer = function () {
        if (!told && self.readyState >= 2) {
          told = true;
          tellAnswered(o.url);
        }
      };
      apply(listen, self, ['readystatechange', answer]);
      apply(listen, self, ['loadend', function () { if (!told) { told = true; tellAnswered(o.url); } }]);
    });
  }

  if (typeof window.fetch === 'function' && HeadersOf && RequestOf) {
    var ownFetch = window.fetch;
    var fetched = new Proxy(ownFetch, { apply: function (target, self, args) {
      var promise = apply(target, self, args), url = '';
      try {
        var input = args[0], init = args[1] || {}, request = input instanceof RequestOf ? input : null;
        url = request ? request.url : input;
        // Headers given with the call stand in place of the Request's own, as the call reads them.
        var headers = new HeadersOf(init.headers !== undefined ? init.headers : request ? request.headers : undefined), pairs = [];
        headers.forEach(function (value, name) { pairs.push([name, value]); });
        var mode = init.mode || (request ? request.mode : 'cors');
        tellCarried(url, pairs, mode === 'cors', init.referrerPolicy || (request ? request.referrerPolicy : ''));
        var answered = function () { tellAnswered(url); };
        promise.then(answered, answered);
      } catch (e) {}
      return promise;
    } });
    try {
      var d = Object.getOwnPropertyDescriptor(window, 'fetch');
      if (d && d.configurable)
        define(window, 'fetch', { value: fetched, writable: d.writable, enumerable: d.enumerable, configurable: true });
    } catch (e) {}
  }

  // A media element's request has its answer once the element has bytes, metadata or an error.
  if (typeof document !== 'undefined') {
    var mediaAnswered = function (event) {
      var e = event.target;
      if (e && (e.tagName === 'VIDEO' || e.tagName === 'AUDIO') && /^https?:/i.test(e.currentSrc || ''))
        tellAnswered(e.currentSrc);
    };
    ['progress', 'loadedmetadata', 'error', 'suspend', 'stalled'].forEach(function (name) {
      apply(listen, document, [name, mediaAnswered, true]);
    });
    // The page's own document: its referrer policy, where its <meta> sets one.
    if (window === window.top)
      apply(listen, document, ['DOMContentLoaded', function () {
        var p = policyOf('');
        if (p && carriedTold < MaxCarried) {
          ++carriedTold;
          try { say(CARRIED + stringify({ url: '', frame: location.href, policy: p, headers: [] })); } catch (e) {}
        }
      }]);
  }
})();
