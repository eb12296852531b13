// [what may still make, move or start a player (a count, with the videos before the first that
// plays that may still start), the media elements, the late waits watched still to run]; null
// before page-media.js ran. watch: whether to watch the late waits now pending (until the page
// is told quiet).
(function (watch) {
  var read = window[Symbol.for('reelgrab.media-elements')], pending = window[Symbol.for('reelgrab.media-pending')];
  var waits = window[Symbol.for('reelgrab.media-waits')];
  if (typeof read !== 'function' || typeof pending !== 'function')
    return null;
  return [pending(true), read(), typeof waits === 'function' ? waits(watch) : 0];
})
