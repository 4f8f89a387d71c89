#include "ExitHook.h"

#include "console/Console.h"

#include <uv.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <termios.h>
#include <unistd.h>

namespace ky
{
namespace
{
void OnExit()
{
	if (!ConsoleBelongsToThisProcess())
	{
		return;
	}
	// Lines still queued go first; the message goes straight to the
	// terminal, past the print system.
	CoreFlushConsoleForExit();
	constexpr char kMessage[] = "\n\nExited. Press any key to continue.\n";
	std::fflush(stdout);
	(void)!write(STDOUT_FILENO, kMessage, sizeof(kMessage) - 1);
	// One key, not one line: the terminal hands over each key at once.
	termios saved{};
	bool raw = tcgetattr(STDIN_FILENO, &saved) == 0;
	if (raw)
	{
		termios single = saved;
		single.c_lflag &= ~(ICANON | ECHO);
		single.c_cc[VMIN] = 1;
		single.c_cc[VTIME] = 0;
		raw = tcsetattr(STDIN_FILENO, TCSANOW, &single) == 0;
	}
	char key;
	(void)!read(STDIN_FILENO, &key, 1);
	if (raw)
	{
		tcsetattr(STDIN_FILENO, TCSANOW, &saved);
	}
}

// Other threads still run while this one exits: the first thread may still
// be starting the administration resource, other loops run their timers.
// exit() would destroy the libraries' statics under them (a script's
// scheduler among them), so the hook runs here and the process ends at once,
// as the main mode's own exit does.
void OnExitSignal(uv_signal_t*, int signal)
{
	CoreFlushConsoleForExit();
	OnExit();
	std::fflush(nullptr);
	_exit(128 + signal);
}
}

bool ConsoleBelongsToThisProcess()
{
	pid_t self = getpid();
	return getsid(0) == self && tcgetsid(STDIN_FILENO) == self;
}

void InstallExitHook()
{
	static std::once_flag installed;
	// A failed registration leaves the server without the message.
	std::call_once(installed, [] { std::atexit(&OnExit); });
}

void WatchExitSignals(void* uvLoop)
{
	// Never freed: the watchers stay until the process ends.
	for (int signal : {SIGINT, SIGTERM})
	{
		auto* handle = new uv_signal_t;
		uv_signal_init(static_cast<uv_loop_t*>(uvLoop), handle);
		uv_signal_start(handle, &OnExitSignal, signal);
	}
}
}
