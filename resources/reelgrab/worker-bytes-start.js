// Reads what the page has of url into a slot under key, a name the page cannot guess, at most
// cap bytes: the Blob the page made that a blob: address names (kept, should the page have
// revoked the address), else what the page's own fetch of it answers (its service worker's
// answer). False where the slot cannot be made. The helper takes the pieces with
// worker-bytes-take.js.
(function (url, key, cap) {
  var slot = { state: 'reading', why: '', type: '', size: 0, chunks: [] };
  try { Object.defineProperty(window, key, { value: slot, configurable: true }); } catch (e) { return false; }
  var made = window[Symbol.for('reelgrab.page-made-blob')];
  var blob = /^blob:/i.test(url) && typeof made === 'function' ? made(url) : null;
  (blob ? Promise.resolve(new Response(blob)) : fetch(url, { credentials: 'include' })).then(function (r) {
    slot.type = r.headers.get('content-type') || '';
    if (!r.ok)
      throw new Error('the worker answered ' + r.status);
    if (!r.body) {
      slot.state = 'done';
      return;
    }
    var reader = r.body.getReader();
    function more() {
      return reader.read().then(function (p) {
        if (p.done) {
          slot.state = 'done';
          return;
        }
        slot.size += p.value.byteLength;
        if (slot.size > cap) {
          reader.cancel();
          throw new Error('it gave more than ' + cap + ' bytes');
        }
        slot.chunks.push(p.value);
        return more();
      });
    }
    return more();
  }).catch(function (e) {
    slot.state = 'failed';
    slot.why = String(e && e.message || e);
    slot.chunks = [];
  });
  return true;
})
