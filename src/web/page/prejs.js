// Runs before the game starts: where its files live, what the page's address asks for, the
// saved files from IndexedDB, and sound that starts with the first touch.
(function () {
  var query = new URLSearchParams(location.search);
  // The page's address is the game's one argument: an invitation (?room=CODE) opens the lobby.
  Module['arguments'] = [location.href];

  // Local test servers only: an address given in a link never sends a player's session elsewhere.
  function loopback(host) {
    return /^(localhost|127(\.\d{1,3}){3}|\[::1\])(:\d{1,5})?$/.test(host || '');
  }
  function loopbackUrl(url, schemes) {
    try {
      var u = new URL(url);
      return schemes.indexOf(u.protocol) >= 0 && loopback(u.host);
    } catch (e) {
      return false;
    }
  }

  Module['preRun'] = Module['preRun'] || [];
  Module['preRun'].push(function () {
    ENV['KEELWRIGHT_RESOURCES'] = '/resources';
    ENV['KEELWRIGHT_DATA_DIR'] = '/persist/data';
    ENV['KEELWRIGHT_CONFIG_DIR'] = '/persist/config';
    // The game follows the user's language until one is stored, as it follows LANG on the desktop.
    ENV['LANG'] = (query.get('lang') || navigator.language || 'en').replace('-', '_') + '.UTF-8';
    // A local keelwright-cloud (?cloud=127.0.0.1:PORT); the example online settings stand in when
    // the build carries none of its own (below, once the packed files are in place).
    var cloud = query.get('cloud');
    if (loopback(cloud)) {
      ENV['FIREBASE_DATABASE_EMULATOR_HOST'] = cloud;
      ENV['FIREBASE_AUTH_EMULATOR_HOST'] = cloud;
    }
    var server = query.get('server');
    if (server && loopbackUrl(server, ['ws:', 'wss:'])) ENV['KEELWRIGHT_SERVER'] = server;
    // The software renderer draws the same pixels as the desktop's headless frames.
    if (query.get('renderer') === 'software') ENV['SDL_RENDER_DRIVER'] = 'software';

    FS.mkdir('/persist');
    try {
      FS.mount(IDBFS, {}, '/persist');
    } catch (e) {
      console.warn('[Save] no IndexedDB: the profile lasts as long as the page', e);
      return;
    }
    addRunDependency('persist');
    FS.syncfs(true, function (err) {
      if (err) console.warn('[Save] stored files could not be read', err);
      removeRunDependency('persist');
    });
  });

  // Once the packed files are in place, before the game starts.
  Module['onRuntimeInitialized'] = function () {
    var settings = '/resources/KeelWright/Online.json';
    if (loopback(query.get('cloud')) && !FS.analyzePath(settings).exists &&
        FS.analyzePath('/local-cloud/online.example.json').exists)
      FS.writeFile(settings, FS.readFile('/local-cloud/online.example.json'));
  };

  // The game writes a file, then renames it over the old one, then asks for this copy: every
  // changed file goes to IndexedDB in one transaction, so a reload finds the old save or the
  // new one, never half of one. Requests during a copy are folded into one more copy after it.
  var copying = false, again = false, idleWaiters = [];
  function copy() {
    copying = true;
    again = false;
    FS.syncfs(false, function (err) {
      if (err) console.warn('[Save] files not stored in IndexedDB', err);
      if (again) return copy();
      copying = false;
      var waiters = idleWaiters;
      idleWaiters = [];
      waiters.forEach(function (w) { w(); });
    });
  }
  Module['persistFiles'] = function () {
    if (copying) again = true;
    else copy();
  };
  // Resolves once every requested copy has been stored (for the page's tests).
  Module['persistIdle'] = function () {
    return new Promise(function (resolve) {
      if (!copying) resolve();
      else idleWaiters.push(resolve);
    });
  };

  // Browsers start sound only from a user gesture: resume the game's audio on the first one.
  function resumeAudio() {
    var sdl = Module['SDL2'];
    var ctx = sdl && sdl.audioContext;
    if (ctx && ctx.state === 'suspended') ctx.resume();
    if (ctx && ctx.state !== 'suspended') {
      ['pointerdown', 'touchend', 'keydown'].forEach(function (t) {
        document.removeEventListener(t, resumeAudio, true);
      });
    }
  }
  ['pointerdown', 'touchend', 'keydown'].forEach(function (t) {
    document.addEventListener(t, resumeAudio, true);
  });
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden' && Module['persistFiles']) Module['persistFiles']();
  });
})();
