// Console command lines built from what an administrator typed into a form
// (a reason, a resource's name): a value goes in as one quoted argument and
// can never end the command or start another one.
'use strict';

// One argument in double quotes. The console's quotes cannot be escaped, so
// a double quote becomes a single one; line breaks, other control
// characters and ';' (which separates commands outside quotes) become
// spaces, and the text is cut to a sane length.
function quoted(text, longest = 200) {
  const clean = String(text)
    .replace(/"/g, "'")
    .replace(/[\u0000-\u001f\u007f;]/g, ' ')
    .trim()
    .slice(0, longest);
  return `"${clean}"`;
}

// A resource's name as the console takes it: letters, digits and _-. only.
function isResourceName(name) {
  return typeof name === 'string' && /^[A-Za-z0-9_.-]{1,64}$/.test(name);
}

// A player's net id: a whole number from 1 to 65535.
function netId(value) {
  const id = typeof value === 'number' ? value : Number.parseInt(String(value), 10);
  return Number.isInteger(id) && id >= 1 && id <= 65535 && String(id) === String(value).trim() ? id : null;
}

module.exports = { quoted, isResourceName, netId };
