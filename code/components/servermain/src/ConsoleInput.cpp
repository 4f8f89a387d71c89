/*
 * A detached thread collects standard input and hands whole lines to the svMain loop, where they
 * run as commands; the reading thread itself never runs anything in the context.
 */
#include "ConsoleInput.h"

#include "ConsolePrincipal.h"
#include "CrashHandling.h"
#include "UvLoopManager.h"
#include "Utils.h"

#include "console/ConsoleContext.h"

#include <cerrno>
#include <string>
#include <thread>

#include <unistd.h>

namespace ky
{
namespace
{
void ReadLines(console::Context* context, fwRefContainer<net::UvLoopHolder> loop)
{
	SetThreadName(-1, "Console Input");
	CoreInstallAlternateSignalStack();
	std::string pending;
	char buffer[4096];
	for (;;)
	{
		ssize_t count = read(STDIN_FILENO, buffer, sizeof(buffer));
		if (count < 0 && errno == EINTR)
		{
			continue;
		}
		if (count <= 0)
		{
			return;
		}
		pending.append(buffer, static_cast<size_t>(count));

		// Only text up to the last line break goes on. After reading "status\nqu", "status\n" is
		// queued and "qu" waits for the rest of its line.
		size_t end = pending.rfind('\n');
		if (end == std::string::npos)
		{
			continue;
		}
		std::string lines = pending.substr(0, end + 1);
		pending.erase(0, end + 1);

		// The principal is made inside the callback because it counts for the thread that runs the
		// commands, not for this one.
		loop->EnqueueCallback([context, lines = std::move(lines)] {
			ConsolePrincipal principal;
			context->AddToBuffer(lines);
			context->ExecuteBuffer();
		});
	}
}
}

void StartConsoleInput(console::Context* context)
{
	// Detached: it blocks in read() until input ends, and the process exits
	// without joining it.
	std::thread(ReadLines, context, Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain")).detach();
}
}
