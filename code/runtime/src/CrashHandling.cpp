// Crash hooks of the runtime. Linux has no structured exceptions: the
// exception override becomes fatal-signal handlers on an alternate stack plus
// a terminate handler, both handing the crash to the executable's callback;
// the exception-table service has no Linux counterpart and is absent.

#include "CrashHandling.h"

#include "ComponentLoader.h"
#include "LifeCycle.h"
#include "console/ConsoleRelease.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>

namespace
{
CrashCallback g_crashCallback;
std::atomic<bool> g_callbackRunning{false};

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

void RunCallback(const CrashInfo& info)
{
	bool expected = false;
	if (g_crashCallback && g_callbackRunning.compare_exchange_strong(expected, true))
	{
		g_crashCallback(info);
		g_callbackRunning = false;
	}
}

void OnFatalSignal(int signal, siginfo_t* info, void* context)
{
	RunCallback({signal, info, static_cast<ucontext_t*>(context)});
	// Fall back to the default action so the process still dies of the
	// signal, with the operator's terminal in its own mode again.
	CoreReleaseConsole();
	std::signal(signal, SIG_DFL);
	raise(signal);
}

void OnTerminate()
{
	RunCallback({SIGABRT, nullptr, nullptr});
	std::abort();
}
}

namespace
{
// Owned by its thread: switched off and freed when the thread ends, and
// reachable from the thread's storage while it runs.
struct AlternateSignalStack
{
	std::unique_ptr<char[]> memory;

	~AlternateSignalStack()
	{
		if (memory)
		{
			stack_t off{};
			off.ss_flags = SS_DISABLE;
			sigaltstack(&off, nullptr);
		}
	}
};
}

void CoreInstallAlternateSignalStack()
{
	constexpr size_t kStackSize = 64 * 1024;
	thread_local AlternateSignalStack owned;
	if (owned.memory)
	{
		return;
	}
	owned.memory.reset(new (std::nothrow) char[kStackSize]);
	stack_t stack{};
	stack.ss_sp = owned.memory.get();
	stack.ss_size = kStackSize;
	if (stack.ss_sp)
	{
		sigaltstack(&stack, nullptr);
	}
}

namespace
{
// Set once by the executable at start, before other threads run.
LiveDumpWriter g_liveDumpWriter = nullptr;
}

void CoreSetLiveDumpWriter(LiveDumpWriter writer)
{
	g_liveDumpWriter = writer;
}

bool CoreWriteLiveDump()
{
	return g_liveDumpWriter && g_liveDumpWriter();
}

namespace
{
// Set once by the executable at start, before other threads run.
DumpPolicySink g_dumpPolicySink = nullptr;
}

void CoreSetDumpPolicySink(DumpPolicySink sink)
{
	g_dumpPolicySink = sink;
}

void CoreSetDumpPolicy(const char* folder, uint32_t maxFullDumps, uint64_t maxTotalBytes)
{
	if (g_dumpPolicySink)
	{
		g_dumpPolicySink(folder, maxFullDumps, maxTotalBytes);
	}
}

int CoreSetExceptionOverride(CrashCallback callback)
{
	g_crashCallback = callback;
	CoreInstallAlternateSignalStack();
	struct sigaction action{};
	action.sa_sigaction = OnFatalSignal;
	action.sa_flags = SA_SIGINFO | SA_ONSTACK;
	sigemptyset(&action.sa_mask);
	for (int signal : kFatalSignals)
	{
		if (sigaction(signal, &action, nullptr) != 0)
		{
			return 0;
		}
	}
	std::set_terminate(OnTerminate);
	return 1;
}

extern "C" KY_EXPORT void CoreOnProcessAbnormalTermination(void* context)
{
	ComponentLoader::GetInstance()->ForAllComponents([context](const fwRefContainer<ComponentData>& component) {
		const auto& instances = component->GetInstances();
		if (instances.empty())
		{
			return;
		}
		if (auto* lifeCycle = QueryComponentInterface<LifeCycleComponent>(instances.front().GetRef()))
		{
			lifeCycle->OnAbnormalTermination(context);
		}
	});
}
