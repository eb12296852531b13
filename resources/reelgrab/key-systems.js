// Tells which key systems the page's player asks for, under a mark on the console, before the
// page's own scripts run. Put in even where the browser engine has no key systems: the
// player's request is what tells, and it is answered as such an engine answers it.
(function () {
  var say = console.info.bind(console);
  var p = Navigator.prototype;
  var own = p.requestMediaKeySystemAccess;
  // Two parameters, as the engine's own: a page may look at its length.
  var ask = function (keySystem, configurations) { // eslint-disable-line no-unused-vars
    try { say('\u2063reelgrab-key-system:' + String(keySystem).slice(0, 200)); } catch (e) {}
    if (own)
      return own.apply(this, arguments);
    return Promise.reject(new DOMException('Unsupported keySystem or supportedConfigurations.', 'NotSupportedError'));
  };
  try { Object.defineProperty(p, 'requestMediaKeySystemAccess', { value: ask, writable: true, configurable: true }); } catch (e) {}
})();
