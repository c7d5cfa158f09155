/* CalendarUtil: lunar labels, statutory holidays and make-up working days,
 * whether a date is a day off, and the pages' local date strings. */
(function () {
  'use strict';

  var years = {};   // year -> { "YYYY-MM-DD": { name, isOffDay } }
  var loading = {}; // year -> promise of its load

  function pad2(n) { return String(n).padStart(2, '0'); }
  // A local date as YYYY-MM-DD.
  function ymd(date) {
    return date.getFullYear() + '-' + pad2(date.getMonth() + 1) + '-' + pad2(date.getDate());
  }
  // A local time without a zone suffix, as the service takes it.
  function localIso(date) {
    return ymd(date) + 'T' + pad2(date.getHours()) + ':' + pad2(date.getMinutes()) + ':' + pad2(date.getSeconds());
  }

  function loadYear(year) {
    if (years[year]) return Promise.resolve();
    if (loading[year]) return loading[year];
    var p = Promise.resolve().then(function () {
      if (typeof window.fetch !== 'function') return null;
      return window.fetch('data/holidays/' + year + '.json').then(function (res) {
        if (!res || !res.ok) return null;
        return res.json();
      });
    }).then(function (data) {
      var map = {};
      if (data && Array.isArray(data.days)) {
        data.days.forEach(function (d) {
          if (!d || typeof d.date !== 'string') return;
          map[d.date] = { name: d.name, isOffDay: d.isOffDay === true };
        });
      }
      years[year] = map;
    }, function () {
      // A missing or broken file means no holidays for that year.
      years[year] = {};
    });
    loading[year] = p;
    return p;
  }

  function init() {
    var y = new Date().getFullYear();
    return Promise.all([loadYear(y), loadYear(y + 1)]).then(function () {});
  }

  function getLunarLabel(date) {
    try {
      if (typeof window.Solar === 'undefined' || !window.Solar) return '';
      var lunar = window.Solar.fromDate(date).getLunar();
      var term = lunar.getJieQi();
      if (term) return term;
      var day = lunar.getDayInChinese();
      if (day === '初一') return lunar.getMonthInChinese() + '月';
      return day || '';
    } catch (_) {
      return '';
    }
  }

  function getHoliday(dateStr) {
    if (typeof dateStr !== 'string') return null;
    var year = parseInt(dateStr.slice(0, 4), 10);
    var map = years[year];
    if (!map) return null;
    var hit = Object.prototype.hasOwnProperty.call(map, dateStr) ? map[dateStr] : null;
    return hit ? { name: hit.name, isOffDay: hit.isOffDay } : null;
  }

  function isWeekend(date) {
    var d = date.getDay();
    return d === 0 || d === 6;
  }

  function isOffDay(date) {
    var h = getHoliday(ymd(date));
    if (h) return h.isOffDay;
    return isWeekend(date);
  }

  window.CalendarUtil = {
    init: init,
    getLunarLabel: getLunarLabel,
    getHoliday: getHoliday,
    isWeekend: isWeekend,
    isOffDay: isOffDay,
    pad2: pad2,
    ymd: ymd,
    localIso: localIso
  };
})();
