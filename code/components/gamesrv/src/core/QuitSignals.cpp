#include "core/QuitSignals.h"

#include "core/StopGuard.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <uv.h>

#include <csignal>
#include <cstring>
#include <utility>

namespace ky
{
namespace
{
struct QuitSignal
{
	uv_signal_t handle;
	const char* reason;
	// The instance's context; instances live until the process ends.
	console::Context* context;
};

void OnQuitSignal(uv_signal_t* handle, int)
{
	auto* watcher = static_cast<QuitSignal*>(handle->data);
	NoteQuitSignalTaken();
	se::ScopedPrincipal principal(se::Principal{"system.console"});
	watcher->context->ExecuteSingleCommandDirect({"quit", watcher->reason});
}
}

void StartQuitSignalWatchers(ServerInstanceBase* instance, uv_loop_s* loop)
{
	// Only touched on svMain, so a plain flag suffices.
	static bool started = false;
	if (started)
	{
		return;
	}
	started = true;
	StartStopGuard();

	auto* context = instance->GetComponent<console::Context>().GetRef();
	// Never freed: the handles stay registered until the process ends.
	// A service manager stops a service with SIGTERM first: it gets the same
	// orderly quit as an operator's SIGINT.
	for (auto [signal, reason] : {std::pair{SIGINT, "SIGINT received"}, std::pair{SIGHUP, "SIGHUP received"},
	                              std::pair{SIGTERM, "SIGTERM received"}})
	{
		auto* watcher = new QuitSignal{{}, reason, context};
		watcher->handle.data = watcher;
		uv_signal_init(loop, &watcher->handle);
		if (int result = uv_signal_start(&watcher->handle, OnQuitSignal, signal); result != 0)
		{
			console::PrintWarning("gamesrv", "Could not watch for %s: %s\n", strsignal(signal), uv_strerror(result));
		}
	}
}
}
