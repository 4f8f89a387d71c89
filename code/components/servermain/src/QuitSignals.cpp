#include "QuitSignals.h"

#include "ConsolePrincipal.h"
#include "UvLoopManager.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"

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
	int signal;
	const char* reason;
	// The instance's context; instances live until the process ends.
	console::Context* context;
};

void OnQuitSignal(uv_signal_t* handle, int)
{
	auto* watcher = static_cast<QuitSignal*>(handle->data);
	ConsolePrincipal principal;
	watcher->context->ExecuteSingleCommandDirect({"quit", watcher->reason});
}
}

void StartQuitSignalWatchers(console::Context* context)
{
	// Only touched on svMain, so a plain flag suffices.
	static bool started = false;
	if (started)
	{
		return;
	}
	started = true;

	uv_loop_t* loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain")->GetLoop();
	// Never freed: the handles stay registered until the process ends.
	for (auto [signal, reason] : {std::pair{SIGINT, "SIGINT received"}, std::pair{SIGHUP, "SIGHUP received"}})
	{
		auto* watcher = new QuitSignal{{}, signal, reason, context};
		watcher->handle.data = watcher;
		uv_signal_init(loop, &watcher->handle);
		if (int result = uv_signal_start(&watcher->handle, OnQuitSignal, signal); result != 0)
		{
			console::PrintWarning("servermain", "Could not watch for %s: %s\n", strsignal(signal), uv_strerror(result));
		}
	}
}
}
