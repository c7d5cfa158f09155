'use strict';
// The text-key check: collects every key that the pages and scripts of a
// front-end folder use and reports each one that a language lacks, naming the
// file that uses it. A page must also load the data script that holds its keys.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');

const LANGS = ['zh-CN', 'en-US'];
const KEY_RE = /^[a-z][a-z0-9_]*(\.[A-Za-z0-9_-]+){1,5}$/;
// Literals shaped like keys that name files or hosts instead.
const NOT_A_KEY = /\.(html|js|css|json|png|svg|woff2?|txt|md|ico|mp3|wav)$/;
const BINDING_RE = /\bdata-i18n(?:-[a-z-]+)?="([^"]*)"/g;
const LITERAL_RE = /'((?:[^'\\\n]|\\.)*)'|"((?:[^"\\\n]|\\.)*)"|`([^`$\\]*)`/g;

function walk(dir, ext) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true }).filter((f) => f.endsWith(ext)).sort().map((f) => path.join(dir, f));
}

// Each data script adds {lang: {key: text}} blocks to window.I18N_DICTS.
function loadDictionary(file) {
  const window = {};
  vm.runInNewContext(fs.readFileSync(file, 'utf8'), { window }, { filename: file });
  const dict = { 'zh-CN': {}, 'en-US': {} };
  for (const block of window.I18N_DICTS || []) for (const lang of LANGS) Object.assign(dict[lang], block[lang] || {});
  return dict;
}

function merge(dicts) {
  const out = { 'zh-CN': {}, 'en-US': {} };
  for (const d of dicts) for (const lang of LANGS) Object.assign(out[lang], d[lang]);
  return out;
}

function placeholders(text) {
  return [...String(text).matchAll(/\{([A-Za-z0-9_]+)\}/g)].map((m) => m[1]).sort().join(',');
}

// Keys in data-i18n* attributes of a page.
function markupKeys(html) {
  return [...html.matchAll(BINDING_RE)].map((m) => m[1]).filter(Boolean);
}

// String literals of a script shaped like keys of a known namespace: literal
// t()/tHtml() calls and key tables alike.
function scriptKeys(source, namespaces) {
  const keys = [];
  for (const m of source.matchAll(LITERAL_RE)) {
    const v = m[1] ?? m[2] ?? m[3];
    if (!KEY_RE.test(v) || NOT_A_KEY.test(v)) continue;
    if (namespaces.has(v.split('.')[0])) keys.push(v);
  }
  return keys;
}

function checkKeys(root) {
  const rel = (f) => path.relative(root, f);
  const dataDir = path.join(root, 'js', 'i18n');
  const dictFiles = new Map(walk(dataDir, '.js').map((f) => [rel(f), loadDictionary(f)]));
  const all = merge(dictFiles.values());
  const namespaces = new Set(LANGS.flatMap((l) => Object.keys(all[l]).map((k) => k.split('.')[0])));
  const problems = [];

  for (const [file, dict] of dictFiles) {
    for (const key of Object.keys(dict['zh-CN'])) {
      if (key in dict['en-US'] && placeholders(dict['zh-CN'][key]) !== placeholders(dict['en-US'][key])) {
        problems.push(`${file}: ${key} has other placeholders in en-US`);
      }
    }
  }

  const usedBy = new Map();
  const scripts = [...walk(path.join(root, 'js'), '.js'), ...walk(path.join(root, 'lib'), '.js')]
    .filter((f) => !f.startsWith(dataDir + path.sep));
  for (const f of scripts) usedBy.set(rel(f), scriptKeys(fs.readFileSync(f, 'utf8'), namespaces));
  const pages = walk(root, '.html');
  for (const f of pages) usedBy.set(rel(f), markupKeys(fs.readFileSync(f, 'utf8')));

  const missing = (dict, key) => LANGS.filter((l) => !Object.prototype.hasOwnProperty.call(dict[l], key));
  for (const [file, keys] of usedBy) {
    for (const key of new Set(keys)) {
      const lacking = missing(all, key);
      if (lacking.length) problems.push(`${file}: ${key} missing in ${lacking.join(' and ')}`);
    }
  }

  // A key known somewhere but not in the data scripts that its page loads
  // still shows raw on that page.
  for (const f of pages) {
    const html = fs.readFileSync(f, 'utf8');
    const loaded = [...html.matchAll(/<script\s+src="([^"?]+)/g)].map((m) => path.normalize(m[1]));
    const dict = merge(loaded.filter((s) => dictFiles.has(s)).map((s) => dictFiles.get(s)));
    const keys = new Set([...(usedBy.get(rel(f)) || []), ...loaded.flatMap((s) => usedBy.get(s) || [])]);
    for (const key of keys) {
      if (missing(all, key).length) continue;
      const lacking = missing(dict, key);
      if (lacking.length) problems.push(`${rel(f)}: ${key} is in no data script the page loads`);
    }
  }
  return problems;
}

module.exports = { checkKeys, scriptKeys, markupKeys };
