#pragma once

// The alternate mode: a command line that holds "--start-node" runs the
// process as plain Node.js, with no dump server and no components, so that
// children a JavaScript resource forks (whose executable is this one) run
// as Node.js too. The start entry lives in the JavaScript runtime's library.

// Whether the arguments ask for the alternate mode.
bool WantsNodeStart(int argc, char** argv);

// The process exit code of the Node.js run, or 1 when the runtime library
// cannot be loaded (the reason is on stderr).
int StartNode(int argc, char** argv);
