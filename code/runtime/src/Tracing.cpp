// Plain traces print through the console; structured traces are JSON records
// for a supervising process on file descriptor 3. The descriptor is checked
// when the runtime loads, before anything else can reuse the number, and is
// then kept on a high close-on-exec descriptor. Records are queued by any
// thread and written by the one writer thread, so they never interleave. The
// writer is process-wide: an exit hook stops it once the records queued
// before are written; records traced after that are written by their tracer.
// The server itself ends with _exit, which runs no exit hook, so its exit
// paths wait for the queue first: the last record (a requested stop's) is
// the one its supervisor decides by.

#include "Tracing.h"

#include "CrashHandling.h"
#include "InitFunction.h"
#include "QueuedWriter.h"
#include "Utils.h"
#include "console/Console.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace
{
thread_local bool g_inTrace;

// -1 when no supervisor opened descriptor 3.
int TakeTraceDescriptor()
{
	// A child that Node.js forks (the alternate mode) gets its IPC channel as
	// a descriptor named in NODE_CHANNEL_FD: that one is Node's.
	const char* nodeChannel = std::getenv("NODE_CHANNEL_FD");
	if (fcntl(3, F_GETFD) == -1 || (nodeChannel && std::atoi(nodeChannel) == 3))
	{
		return -1;
	}
	int high = fcntl(3, F_DUPFD_CLOEXEC, 100);
	if (high < 0)
	{
		return -1;
	}
	close(3);
	return high;
}

struct StructuredTraceState
{
	int descriptor = TakeTraceDescriptor();
};

StructuredTraceState& State()
{
	static auto* state = new StructuredTraceState();
	return *state;
}

// Taken at load time, so the descriptor is ours before any library opens files.
[[maybe_unused]] StructuredTraceState& g_stateAtLoad = State();

bool WriteAll(int fd, const std::string& text)
{
	size_t done = 0;
	while (done < text.size())
	{
		ssize_t n = write(fd, text.data() + done, text.size() - done);
		if (n <= 0)
		{
			return false;
		}
		done += static_cast<size_t>(n);
	}
	return true;
}

ky::QueuedWriter<std::string>& Writer()
{
	// Never destroyed: a tracer may still post after the exit hook.
	static auto* writer = [] {
		auto* created = new ky::QueuedWriter<std::string>(
		    [descriptor = State().descriptor](std::string& record) {
			    if (descriptor >= 0)
			    {
				    WriteAll(descriptor, record);
			    }
		    },
		    [] {
			    SetThreadName(-1, "[Kez] StConThread");
			    CoreInstallAlternateSignalStack();
		    });
		std::atexit([] { Writer().Stop(); });
		return created;
	}();
	return *writer;
}

InitFunction g_startWriter([] { Writer(); }, InitFunction::kFirst);
}

extern "C" KY_EXPORT void CoreTrace(const char* channel, const char* func, const char* file, unsigned line,
                                    const char* text)
{
	g_inTrace = true;
	console::Printf(channel, "%s", text);
	g_inTrace = false;
}

bool CoreIsInTrace()
{
	return g_inTrace;
}

extern "C" KY_EXPORT void CoreFlushStructuredTraceForExit()
{
	using namespace std::chrono;
	// Bounded: a supervisor that stopped reading its pipe must not hold the
	// exit; a file or a reading supervisor takes the records at once.
	auto deadline = steady_clock::now() + seconds(2);
	while (Writer().Pending() > 0 && steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(milliseconds(2));
	}
}

bool StructuredTraceEnabled()
{
	static const bool enabled = [] {
		auto& state = State();
		return state.descriptor >= 0 && WriteAll(state.descriptor, R"({"test":"test"})");
	}();
	return enabled;
}

void StructuredTraceReal(const char* channel, const char* func, const char* file, int line, const nlohmann::json& data)
{
	nlohmann::json record = {{"channel", channel}, {"data", data}, {"file", file}, {"func", func}, {"line", line}};
	Writer().Post(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
