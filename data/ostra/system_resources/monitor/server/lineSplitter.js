// Cuts a child's output stream into lines: a print may reach the pipe in
// pieces, and several prints in one piece.
'use strict';

class LineSplitter {
  constructor(onLine) {
    this.onLine = onLine;
    this.pending = '';
  }

  write(chunk) {
    this.pending += chunk;
    let end;
    while ((end = this.pending.indexOf('\n')) >= 0) {
      this.onLine(this.pending.slice(0, end).replace(/\r$/, ''));
      this.pending = this.pending.slice(end + 1);
    }
  }

  // The stream ended: a last line without its line feed still counts.
  end() {
    if (this.pending) {
      this.onLine(this.pending.replace(/\r$/, ''));
      this.pending = '';
    }
  }
}

module.exports = { LineSplitter };
