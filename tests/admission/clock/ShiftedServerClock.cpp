// A stand-in for the server's millisecond clock, loaded ahead of the server
// (LD_PRELOAD) by tests that need a moment the real clock reaches only after
// minutes, or a step of the server held open. It counts as the server's own
// does, from its first reading, plus QUOVAN_TEST_UPTIME_MS: the server reads
// as if it had been up that much longer. A reading made by the function
// whose symbol is QUOVAN_TEST_HELD_READER, on a thread named
// QUOVAN_TEST_HELD_THREAD, first waits QUOVAN_TEST_HELD_MS: that thread
// stops just before the function's reading while the rest of the server
// goes on. The first such wait is said once on stderr, so that a test sees
// its step was held.

#include "ServerClock.h"

#include <dlfcn.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace
{
int64_t Setting(const char* name)
{
	const char* text = std::getenv(name);
	return text ? std::strtoll(text, nullptr, 10) : 0;
}

int64_t MonotonicMilliseconds()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool IsHeldReading(void* returnAddress)
{
	static const char* reader = std::getenv("QUOVAN_TEST_HELD_READER");
	static const char* thread = std::getenv("QUOVAN_TEST_HELD_THREAD");
	if (!reader || !thread)
	{
		return false;
	}
	char name[16] = {};
	if (pthread_getname_np(pthread_self(), name, sizeof(name)) != 0 || std::strcmp(name, thread) != 0)
	{
		return false;
	}
	Dl_info caller{};
	return dladdr(returnAddress, &caller) != 0 && caller.dli_sname && std::strcmp(caller.dli_sname, reader) == 0;
}
}

std::chrono::milliseconds msec()
{
	static const int64_t uptime = Setting("QUOVAN_TEST_UPTIME_MS");
	static const int64_t held = Setting("QUOVAN_TEST_HELD_MS");
	static std::atomic<bool> told{false};
	if (held > 0 && IsHeldReading(__builtin_return_address(0)))
	{
		if (!told.exchange(true))
		{
			std::fprintf(stderr, "ShiftedServerClock: holding %s for %lld ms\n", std::getenv("QUOVAN_TEST_HELD_READER"),
			             static_cast<long long>(held));
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(held));
	}
	int64_t now = MonotonicMilliseconds();
	static const int64_t origin = now;
	return std::chrono::milliseconds(now - origin + uptime);
}
