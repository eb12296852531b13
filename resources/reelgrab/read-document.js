// The addresses the live document's media elements, sources, tracks and custom elements hold
// (currentSrc, src, the src attribute), open shadow roots and same-origin frames included, in
// document order; then, where none names any, the whole addresses of media or lists that any
// attribute or form field holds as its value: [addresses, values, whether any element names
// an address]. Read in the page's own world: a custom element's src may be a property of its
// script only, and a field's value is not its attribute.
(function () {
  var out = [], seen = {}, values = [], seenValue = {}, plays = false, closed = Symbol.for('reelgrab.shadow-root');
  // A lone transport-stream piece is no video, and ".ts" names scripts as often.
  var media = /\.(mp4|m4v|mov|webm|flv|3gp|mp3|m4a|aac|mpd|m3u8)$/i;
  function value(v, base) {
    if (typeof v !== 'string' || v.length > 4096 || values.length >= 16)
      return;
    v = v.trim();
    if (!/^(https?:)?\/\//i.test(v) || /[\s"<>]/.test(v))
      return;
    var u;
    try { u = new URL(v, base); } catch (x) { return; }
    if (!/^https?:$/i.test(u.protocol) || !media.test(u.pathname) || seenValue[u.href])
      return;
    seenValue[u.href] = true;
    values.push(u.href);
  }
  function take(v) {
    // Any address at all, a blob: one of a player that feeds its element included.
    if (typeof v === 'string' && v.length > 0)
      plays = true;
    if (typeof v !== 'string' || v.length > 4096 || out.length >= 64 || seen[v] || !/^https?:/i.test(v))
      return;
    seen[v] = true;
    out.push(v);
  }
  // Every element under root, open shadow roots and same-origin frames included, in document
  // order, until enough() holds.
  function visit(root, depth, each, enough) {
    if (!root || depth > 8 || !root.querySelectorAll)
      return;
    var all = root.querySelectorAll('*');
    for (var i = 0; i < all.length && !enough(); ++i) {
      var e = all[i], name = String(e.localName || '');
      each(e, name);
      var shadow = e.shadowRoot || (typeof window[closed] === 'function' ? window[closed](e) : null);
      if (shadow)
        visit(shadow, depth + 1, each, enough);
      if (name === 'iframe')
        try { visit(e.contentDocument, depth + 1, each, enough); } catch (x) {}
    }
  }
  visit(document, 0, function (e, name) {
    if (name === 'video' || name === 'audio' || name === 'source' || name === 'track' || name.indexOf('-') > 0) {
      try { take(e.currentSrc); } catch (x) {}
      try { take(e.src); } catch (x) {}
      try { var a = e.getAttribute('src'); if (a) take(new URL(a, e.baseURI).href); } catch (x) {}
    }
  }, function () { return out.length >= 64; });
  // Values count only where no element names an address: read only then.
  if (!plays)
    visit(document, 0, function (e, name) {
      try {
        for (var j = 0; e.attributes && j < e.attributes.length; ++j)
          value(e.attributes[j].value, e.baseURI);
        if (name === 'input' || name === 'textarea')
          value(e.value, e.baseURI);
      } catch (x) {}
    }, function () { return values.length >= 16; });
  return [out, values, plays];
})()
