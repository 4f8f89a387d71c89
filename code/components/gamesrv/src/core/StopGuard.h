#pragma once

// The last resort of a stop: SIGTERM asks svMain to quit, and a main loop
// held by a script never takes it. A thread of its own watches SIGTERM as
// well: a second SIGTERM, or a first one that svMain has not taken within
// 10 seconds, ends the process after printing what each loop was busy with
// and taking a live dump (the threads' native stacks). The exit status is the
// one of every requested stop, 1.

namespace ky
{
// svMain, with the quit watchers; the first call starts the guard thread.
void StartStopGuard();

// svMain, when its quit watcher took a signal.
void NoteQuitSignalTaken();
}
