// The day widget's page: for now its start-up contract. Without a session it
// hands over to the login window, puts both widgets away and waits for the
// sign-in, then starts again.
(function () {
  'use strict';
  var TAG = '[DesktopDay]';
  var RECHECK_MS = 300;

  function host() { try { return window.__HOST__ || null; } catch (_) { return null; } }

  // Every native call catches its own failure: a missing command must not stop the rest.
  function invoke(cmd, args) {
    try {
      return Promise.resolve(host().core.invoke(cmd, args)).catch(function (e) {
        console.warn(TAG, cmd, 'failed:', e);
        return null;
      });
    } catch (e) {
      console.warn(TAG, cmd, 'failed:', e);
      return Promise.resolve(null);
    }
  }

  function hasToken(creds) { return Array.isArray(creds) && typeof creds[0] === 'string' && creds[0] !== ''; }

  var DesktopDay = {
    _waitingForLogin: false,

    init: function () {
      var self = this;
      return invoke('get_credentials').then(function (creds) {
        if (hasToken(creds)) return true;
        return new Promise(function (resolve) { setTimeout(resolve, RECHECK_MS); })
          .then(function () { return invoke('get_credentials'); })
          .then(function (again) {
            if (hasToken(again)) return true;
            return self._signedOut().then(function () { return false; });
          });
      });
    },

    _signedOut: function () {
      var self = this;
      self._listenForLogin();
      return invoke('open_login')
        .then(function () { return invoke('close_desktop_month_view', { userInitiated: false }); })
        .then(function () { return invoke('close_desktop_day_view'); });
    },

    _listenForLogin: function () {
      if (this._waitingForLogin) return;
      this._waitingForLogin = true;
      var h = host();
      try {
        Promise.resolve(h.event.listen('user-logged-in', function () { DesktopDay._reload(); })).catch(function (e) {
          console.warn(TAG, 'listen user-logged-in failed:', e);
        });
      } catch (e) {
        console.warn(TAG, 'listen user-logged-in failed:', e);
      }
    },

    _reload: function () { window.location.reload(); },
  };

  window.DesktopDay = DesktopDay;
  DesktopDay.init();
})();
