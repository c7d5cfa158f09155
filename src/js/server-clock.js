/* ServerClock: the offset of the service's clock, learnt from API responses,
 * so overdue checks use the service's time. */
(function () {
  'use strict';

  var clock = {
    offsetMs: 0,
    synced: false,
    sync: function (serverTime) {
      if (serverTime === undefined || serverTime === null || serverTime === '') return;
      var t = serverTime instanceof Date ? serverTime.getTime() : new Date(serverTime).getTime();
      if (isNaN(t)) return;
      clock.offsetMs = t - Date.now();
      clock.synced = true;
    },
    nowMs: function () { return Date.now() + clock.offsetMs; },
    now: function () { return new Date(clock.nowMs()); },
    isSynced: function () { return clock.synced; },
    getOffsetMs: function () { return clock.offsetMs; }
  };

  window.ServerClock = clock;
})();
