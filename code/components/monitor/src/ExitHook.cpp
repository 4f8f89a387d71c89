#include "ExitHook.h"

#include "Tracing.h"
#include "console/Console.h"

#include <uv.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

// What the signal watchers do: the first signal's handler and the grace
// timer. Made once by WatchExitSignals, then read and changed on the loop's
// thread alone (the watchers' and the timer's callbacks run there).
struct SignalState
{
	std::function<void(int signal)> onFirst;
	std::chrono::milliseconds grace{0};
	uv_timer_t graceTimer{};
	int first = 0;
};

SignalState* g_signals = nullptr;

void OnGraceOver(uv_timer_t*)
{
	ExitForSignal(g_signals->first);
}

void OnExitSignal(uv_signal_t*, int signal)
{
	if (g_signals->first != 0)
	{
		ExitForSignal(signal);
	}
	g_signals->first = signal;
	uv_timer_start(&g_signals->graceTimer, &OnGraceOver, static_cast<uint64_t>(g_signals->grace.count()), 0);
	g_signals->onFirst(signal);
}
}

// Other threads still run while this one exits: the first thread may still
// be starting the administration resource, other loops run their timers.
// exit() would destroy the libraries' statics under them (a script's
// scheduler among them), so the hook runs here and the process ends at once,
// as the main mode's own exit does.
void ExitForSignal(int signal)
{
	CoreFlushConsoleForExit();
	CoreFlushStructuredTraceForExit();
	OnExit();
	std::fflush(nullptr);
	_exit(128 + signal);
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

void WatchExitSignals(void* uvLoop, std::function<void(int signal)> onFirst, std::chrono::milliseconds grace)
{
	// Never freed: the watchers stay until the process ends.
	g_signals = new SignalState{std::move(onFirst), grace};
	uv_timer_init(static_cast<uv_loop_t*>(uvLoop), &g_signals->graceTimer);
	for (int signal : {SIGINT, SIGTERM})
	{
		auto* handle = new uv_signal_t;
		uv_signal_init(static_cast<uv_loop_t*>(uvLoop), handle);
		uv_signal_start(handle, &OnExitSignal, signal);
	}
}
}
