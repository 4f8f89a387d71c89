#include "core/StopGuard.h"

#include "watchdog/WatchdogStacks.h"

#include "CrashHandling.h"
#include "OwnedThread.h"
#include "Utils.h"
#include "console/Console.h"

#include <uv.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include <unistd.h>

namespace ky
{
namespace
{
constexpr uint64_t kUntakenMs = 10000;
constexpr const char* kWatchedLoops[] = {"svMain", "svNetwork", "svSync", "default"};

// Set on svMain, read on the guard thread.
std::atomic<bool> g_quitTaken{false};

// The guard thread's own: its loop and handles live for the process. The
// thread is process-wide too; at exit its owner wakes the loop through
// 'stop', which closes the handles so that the loop ends, and joins it.
struct Guard
{
	uv_loop_t loop;
	uv_signal_t terminate;
	uv_timer_t deadline;
	uv_async_t stop;
	int signals = 0;
};

void CloseGuardHandles(uv_async_t* stop)
{
	auto* guard = static_cast<Guard*>(stop->data);
	uv_close(reinterpret_cast<uv_handle_t*>(&guard->terminate), nullptr);
	uv_close(reinterpret_cast<uv_handle_t*>(&guard->deadline), nullptr);
	uv_close(reinterpret_cast<uv_handle_t*>(&guard->stop), nullptr);
}

[[noreturn]] void EndStop(const char* why)
{
	console::PrintError("server", "%s: ending the process without an orderly stop.\n", why);
	for (const char* name : kWatchedLoops)
	{
		if (auto index = watchdog::StackIndexOfLoop(name))
		{
			console::PrintError("server", "%s watchdog stack: %s\n", name, watchdog::StackText(*index));
		}
	}
	// The dump holds every thread's native stack; the dump server says
	// where it went, or why there is none.
	if (!CoreWriteLiveDump())
	{
		console::PrintError("server", "No live dump was taken: the crash-dump server is not running.\n");
	}
	// The console thread writes on its own; give it a moment, never more.
	for (int i = 0; i < 200 && console::HasPendingConsoleOutput(); ++i)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	_exit(1);
}

void OnTerminate(uv_signal_t* handle, int)
{
	auto* guard = static_cast<Guard*>(handle->data);
	if (++guard->signals >= 2)
	{
		EndStop("A second SIGTERM arrived");
	}
	console::Printf("server", "SIGTERM received: stopping (a second SIGTERM ends the server at once).\n");
	uv_timer_start(
		&guard->deadline,
		[](uv_timer_t*) {
			if (!g_quitTaken)
			{
				EndStop("The main loop did not take SIGTERM within 10 seconds");
			}
		},
		kUntakenMs, 0);
}
}

void StartStopGuard()
{
	static std::atomic<bool> started{false};
	if (started.exchange(true))
	{
		return;
	}
	// Static and made before the thread's owner below, so the thread is
	// stopped and joined before its loop goes.
	static Guard guardState;
	auto* guard = &guardState;
	uv_loop_init(&guard->loop);
	uv_timer_init(&guard->loop, &guard->deadline);
	uv_signal_init(&guard->loop, &guard->terminate);
	guard->terminate.data = guard;
	if (int result = uv_signal_start(&guard->terminate, OnTerminate, SIGTERM); result != 0)
	{
		console::PrintWarning("gamesrv", "A hung main loop cannot be stopped by SIGTERM: %s\n", uv_strerror(result));
		return;
	}
	uv_async_init(&guard->loop, &guard->stop, &CloseGuardHandles);
	guard->stop.data = guard;
	static OwnedThread thread([guard](std::stop_token stop) {
		SetThreadName(-1, "StopGuard");
		std::stop_callback wake(stop, [guard] { uv_async_send(&guard->stop); });
		uv_run(&guard->loop, UV_RUN_DEFAULT);
		uv_loop_close(&guard->loop);
	});
}

void NoteQuitSignalTaken()
{
	g_quitTaken = true;
}
}
