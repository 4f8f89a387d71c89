#include "TandemLog.h"

#include "ServerClock.h"

#include <concurrentqueue/concurrentqueue.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

namespace ky
{
std::atomic<bool> g_tandemLogOn{false};

namespace
{
struct LogState
{
	// Guards root and name, and the writer's wake-up.
	std::mutex mutex;
	std::condition_variable wake;
	std::string root = "./";
	std::string name;
	moodycamel::ConcurrentQueue<std::string> texts;
	std::once_flag writerStarted;
};

LogState& State()
{
	// Never destroyed: the detached writer may outlive every static.
	static auto* state = new LogState();
	return *state;
}

// The log writer thread: owns the open file; started by the first log call.
void RunWriter()
{
	LogState& state = State();
	std::string openName;
	std::ofstream file;
	std::string text;
	for (;;)
	{
		std::string path;
		{
			std::unique_lock lock(state.mutex);
			state.wake.wait(lock, [&] { return state.texts.size_approx() != 0 || state.name != openName; });
			if (state.name != openName)
			{
				openName = state.name;
				path = openName.empty() ? std::string() : state.root + openName;
				file.close();
				if (!path.empty())
				{
					file.open(path, std::ios::binary | std::ios::trunc);
				}
			}
		}
		while (state.texts.try_dequeue(text))
		{
			if (file.is_open())
			{
				file << text;
			}
		}
		file.flush();
	}
}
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
		state.name = name;
	}
	g_tandemLogOn.store(!name.empty(), std::memory_order_relaxed);
	state.wake.notify_one();
}

void TraceTandemv(std::string_view format, fmt::printf_args args)
{
	LogState& state = State();
	std::call_once(state.writerStarted, [] { std::thread(&RunWriter).detach(); });
	if (format.find('\n') != std::string_view::npos)
	{
		state.texts.enqueue(fmt::sprintf("[% 10d] ", msec().count()));
	}
	state.texts.enqueue(fmt::vsprintf(format, args));
	{
		// Taken so the wake-up cannot fall between the writer's test and its wait.
		std::lock_guard lock(state.mutex);
	}
	state.wake.notify_one();
}
}
