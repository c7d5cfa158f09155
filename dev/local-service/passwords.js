'use strict';
// A user's password as the data file keeps it: a salted scrypt hash, never
// the text. In memory a user record may still carry `password` (the seed, a
// test); `matches` checks either.
const crypto = require('node:crypto');

function hash(text) {
  const salt = crypto.randomBytes(16);
  return `scrypt:${salt.toString('base64')}:${crypto.scryptSync(String(text), salt, 32).toString('base64')}`;
}

function matches(user, text) {
  if (typeof user.password === 'string') return user.password === text;
  const [kind, salt, want] = String(user.password_hash || '').split(':');
  if (kind !== 'scrypt' || !salt || !want) return false;
  const got = crypto.scryptSync(String(text ?? ''), Buffer.from(salt, 'base64'), 32);
  const expected = Buffer.from(want, 'base64');
  return got.length === expected.length && crypto.timingSafeEqual(got, expected);
}

// The user records for the file: the password replaced by its hash.
function forFile(users) {
  return users.map((u) => {
    const out = Object.assign({}, u);
    if (typeof out.password === 'string') {
      if (!u._hashed || u._hashed.of !== u.password) Object.defineProperty(u, '_hashed', { value: { of: u.password, hash: hash(u.password) }, writable: true, configurable: true });
      out.password_hash = u._hashed.hash;
      delete out.password;
    }
    return out;
  });
}

module.exports = { matches, forFile };
