// What came into the slot under key since piece from, joined, at most most bytes (one piece
// at least), each piece dropped once taken: the page holds no more than that while it reads.
// [state, why it failed, type, the next piece, whether all come so far are taken, the bytes];
// null where there is no slot.
(function (key, from, most) {
  var s = window[key], out = [], n = 0, i = from;
  if (!s)
    return null;
  while (i < s.chunks.length && (n === 0 || n + s.chunks[i].byteLength <= most)) {
    n += s.chunks[i].byteLength;
    out.push(s.chunks[i]);
    s.chunks[i] = null;
    i++;
  }
  var b = new Uint8Array(n), at = 0;
  out.forEach(function (c) { b.set(c, at); at += c.byteLength; });
  return [s.state, s.why, s.type, i, i >= s.chunks.length, b.buffer];
})
