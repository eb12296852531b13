// For a developer's log: what holds the page from being told quiet, by kind.
(function () {
  var holding = window[Symbol.for('reelgrab.media-holding')];
  return typeof holding === 'function' ? holding() : '';
})()
