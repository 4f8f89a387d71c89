// A component for the crash test: it reports when it is ready and when the
// crash path raises its abnormal-termination event, and it offers two
// console commands that crash the server in functions of known names. The
// component is built for the tests only and never listed by a real server.
//
//   crashprobe_null_write   writes through a null pointer
//   crashprobe_overflow     overflows the stack of the thread that runs it

#include "InitFunction.h"
#include "LifeCycle.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"

#include <cstdio>
#include <memory>

extern "C" __attribute__((noinline, visibility("default"))) void CrashProbeNullWrite()
{
	volatile int* volatile target = nullptr;
	*target = 1;
}

// The work after the call keeps it from becoming a jump, so every level
// takes a frame of its own until the stack runs out.
extern "C" __attribute__((noinline, visibility("default"))) int CrashProbeOverflow(volatile char* previous, long depth)
{
	volatile char frame[512];
	frame[0] = static_cast<char>(previous ? previous[0] + 1 : 0);
	if (depth == 0)
	{
		return frame[0];
	}
	return CrashProbeOverflow(frame, depth - 1) + frame[0];
}

namespace
{
lifecycle::LifeCycleComponentEnabler g_lifeCycle;

// Owned by this library for the life of the process.
std::unique_ptr<ConsoleCommand> g_nullWrite;
std::unique_ptr<ConsoleCommand> g_overflow;

InitFunction g_init([] {
	lifecycle::OnAbnormalTermination().Connect([](void* context) {
		std::printf("crashprobe abnormal termination: %s\n", static_cast<const char*>(context));
		std::fflush(stdout);
	});

	console::Context* console = console::GetDefaultContext();
	g_nullWrite = std::make_unique<ConsoleCommand>(console, "crashprobe_null_write", [] { CrashProbeNullWrite(); });
	g_overflow = std::make_unique<ConsoleCommand>(console, "crashprobe_overflow", [] {
		// Far deeper than any thread's stack.
		CrashProbeOverflow(nullptr, 1L << 40);
	});

	std::printf("crashprobe ready\n");
	std::fflush(stdout);
});
}
