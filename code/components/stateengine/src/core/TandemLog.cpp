#include "stateengine/src/core/TandemLog.h"

#include "ServerClock.h"

#include "QueuedWriter.h"

#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace ky
{
std::atomic<bool> g_tandemLogOn{false};

namespace
{
// One entry of the writer's queue: a text for the open file, or the path of
// the file to write from then on (none when empty).
struct LogEntry
{
	bool reopen = false;
	std::string text;
};

struct LogState
{
	// Guards root and name, which the setting changes on svMain.
	std::mutex mutex;
	std::string root = "./";
	std::string name;
};

LogState& State()
{
	static auto* state = new LogState();
	return *state;
}

// The log writer thread owns the open file. It is process-wide: a
// requested stop (or an exit hook, where the process runs one) stops it once
// everything logged before has been written and flushed; what is logged
// after that is written by the logging thread.
QueuedWriter<LogEntry>& Writer()
{
	// Never destroyed: a thread may still log after the exit hook.
	static auto* writer = [] {
		auto file = std::make_shared<std::ofstream>();
		auto* created = new QueuedWriter<LogEntry>(
		    [file](LogEntry& entry) {
			    if (entry.reopen)
			    {
				    file->close();
				    if (!entry.text.empty())
				    {
					    file->open(entry.text, std::ios::binary | std::ios::trunc);
				    }
			    }
			    else if (file->is_open())
			    {
				    *file << entry.text;
			    }
		    },
		    {}, [file] { file->flush(); });
		std::atexit([] { Writer().Stop(); });
		return created;
	}();
	return *writer;
}
}

void StopTandemLogWriter()
{
	Writer().Stop();
}

void SetTandemLogRoot(const std::string& root)
{
	LogState& state = State();
	std::lock_guard lock(state.mutex);
	state.root = root.empty() || root.back() == '/' ? root : root + "/";
}

void SetTandemLogFile(const std::string& name)
{
	LogState& state = State();
	{
		std::lock_guard lock(state.mutex);
		if (name == state.name)
		{
			return;
		}
		state.name = name;
		Writer().Post({true, name.empty() ? std::string() : state.root + name});
	}
	g_tandemLogOn.store(!name.empty(), std::memory_order_relaxed);
}

void TraceTandemv(std::string_view format, fmt::printf_args args)
{
	std::string text = format.find('\n') != std::string_view::npos ? fmt::sprintf("[% 10d] ", msec().count()) : "";
	text += fmt::vsprintf(format, args);
	Writer().Post({false, std::move(text)});
}
}
