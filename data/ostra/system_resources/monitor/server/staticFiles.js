// The page's own files (web/ of the resource), read once at start: the
// page, its script and style, and the plotting library the build puts in
// web/vendor/.
'use strict';

const fs = require('fs');
const path = require('path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

// { '/app.js': { type, body } } of every file below the folder.
function loadStaticFiles(folder) {
  const files = {};
  const walk = (dir, prefix) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) {
        walk(full, `${prefix}${entry.name}/`);
      } else if (TYPES[path.extname(entry.name)]) {
        files[`${prefix}${entry.name}`] = { type: TYPES[path.extname(entry.name)], body: fs.readFileSync(full, 'utf8') };
      }
    }
  };
  walk(folder, '/');
  return files;
}

module.exports = { loadStaticFiles };
