/* SecondTick: one timer for every once-a-second job of a page, fired at each
 * whole second of the wall clock, so a page with a clock and a watcher wakes
 * once a second rather than once for each of them. The timer is set again at
 * every tick for the next whole second, so it does not drift, and it runs
 * only while some job wants it. */
(function () {
  'use strict';

  var jobs = [];
  var timer = null;
  var nextId = 1;

  function untilNextSecond() {
    return 1000 - (Date.now() % 1000);
  }

  function run() {
    timer = null;
    var now = jobs.slice();
    for (var i = 0; i < now.length; i++) {
      try { now[i].fn(); } catch (e) { console.error('[second-tick] job failed', e); }
    }
    arm();
  }

  function arm() {
    if (timer !== null || jobs.length === 0) return;
    timer = setTimeout(run, untilNextSecond());
  }

  // Runs fn at every whole second from the next one on; answers the job's id.
  function every(fn) {
    var id = nextId++;
    jobs.push({ id: id, fn: fn });
    arm();
    return id;
  }

  function stop(id) {
    jobs = jobs.filter(function (job) { return job.id !== id; });
    if (jobs.length === 0 && timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  }

  window.SecondTick = { every: every, stop: stop };
})();
