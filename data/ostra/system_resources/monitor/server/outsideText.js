// Text from outside (a login name, a reason, a player's name) as the
// monitor prints it: on one line, with every control character written out
// as an escape, so that no one who can type into a form can clear the
// operator's terminal, move its cursor or forge a line of its own. The
// backslash is escaped too, so the printed text reads back to the bytes
// that came.
'use strict';

// C0 and C1 controls, DEL, the Unicode line and paragraph separators and the
// bidirectional overrides, which reorder what a terminal shows.
const UNSAFE = /[\\\u0000-\u001f\u007f-\u009f\u2028\u2029\u202a-\u202e\u2066-\u2069]/g;

function escapeCharacter(character) {
  if (character === '\\') {
    return '\\\\';
  }
  const code = character.codePointAt(0);
  return code <= 0xff ? `\\x${code.toString(16).padStart(2, '0')}` : `\\u${code.toString(16).padStart(4, '0')}`;
}

function oneLine(text) {
  return String(text).replace(UNSAFE, escapeCharacter);
}

module.exports = { oneLine };
