// The page's media elements in document order, as page-media.js reads them; null before it ran.
(function () {
  var read = window[Symbol.for('reelgrab.media-elements')];
  return typeof read === 'function' ? read() : null;
})()
