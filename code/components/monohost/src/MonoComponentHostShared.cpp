#include "MonoComponentHostShared.h"

#include "HeapAccounting.h"
#include "SignalRouting.h"

#include "Error.h"
#include "Registry.h"
#include "Tracing.h"
#include "console/ConVar.h"
#include "console/ConsoleVariableManager.h"

#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/exception.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/mono-debug.h>
#include <mono/metadata/profiler.h>

#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>
#include <mutex>

struct _MonoProfiler
{
};

namespace ky::mono
{
namespace
{
_MonoProfiler g_profilerState;

void IgnoreResize(MonoProfiler*, uintptr_t)
{
}

void OnUnhandledException(MonoObject* exception, void*)
{
	MonoComponentHostShared::PrintException(exception, true);
}

void CreateTrackingVariable()
{
	static std::once_flag created;
	std::call_once(created, [] {
		// Lives as long as the process, like the switch it keeps in step.
		new ConVar<bool>(Instance<ConsoleVariableManager>::Get(), "mono_enableMemoryUsageTracking", ConVar_None, true,
		                 &MemoryTrackingSwitch());
	});
}

// The string value of a property of the object, or null.
MonoString* PropertyString(MonoObject* object, const char* name)
{
	MonoProperty* property = mono_class_get_property_from_name(mono_object_get_class(object), name);
	MonoMethod* getter = property ? mono_property_get_get_method(property) : nullptr;
	if (!getter)
	{
		return nullptr;
	}
	MonoObject* raised = nullptr;
	MonoObject* value = mono_runtime_invoke(getter, object, nullptr, &raised);
	return raised ? nullptr : reinterpret_cast<MonoString*>(value);
}

char* Utf8OrEmpty(MonoString* text)
{
	return text ? mono_string_to_utf8(text) : nullptr;
}
}

std::shared_mutex& HostLock()
{
	static std::shared_mutex lock;
	return lock;
}

void MonoComponentHostShared::Initialize()
{
	std::unique_lock lock(HostLock());
	CreateTrackingVariable();
	if (mono_get_root_domain())
	{
		return;
	}

	// Mono's native helpers (libmono-native) link against the runtime's own
	// symbols, which a component library's dependencies keep to themselves.
	dlopen("libmonosgen-2.0.so.1", RTLD_NOW | RTLD_GLOBAL | RTLD_NOLOAD);

	std::string root = RuntimeRoot();
	// Mono ends the process with a message of its own when the framework is
	// missing; the operator is told which folder is incomplete instead.
	if (access((root + "lib/mono/4.5/mscorlib.dll").c_str(), R_OK) != 0)
	{
		FatalError("The .NET runtime folder %s is incomplete: lib/mono/4.5/mscorlib.dll is missing.\n", root);
	}
	setenv("MONO_PATH", MonoSearchPath(root).c_str(), 1);
	setenv("MONO_THREADS_SUSPEND", "preemptive", 1);
	setenv("MONO_GC_PARAMS", "mode=pause:5,nursery-size=16m", 1);

	MonoProfilerHandle profiler = mono_profiler_create(&g_profilerState);
	mono_profiler_set_gc_event_callback(profiler, &OnGcEvent);
	mono_profiler_set_gc_resize_callback(profiler, &IgnoreResize);

	const char* options[] = {
		"--soft-breakpoints",
		"--optimize=peephole,cfold,inline,consprop,copyprop,deadce,branch,linears,intrins,loop,exception,cmov,gshared,"
		"simd,alias-analysis,float32,unsafe",
	};
	mono_jit_parse_options(2, const_cast<char**>(options));
	mono_set_crash_chaining(true);
	KeepProcessSignalHandlers();
	if (!mono_debug_enabled())
	{
		mono_debug_init(MONO_DEBUG_FORMAT_MONO);
	}

	mono_set_dirs((root + "lib/").c_str(), (root + "cfg/").c_str());
	// Mono's own configuration maps the framework's native helpers (such as
	// System.Native) to their libraries; an embedder has to read it.
	mono_config_parse(nullptr);
	MonoDomain* domain = mono_jit_init_version("Ostra", "v4.0.30319");
	if (!domain)
	{
		FatalError("Mono could not create its root domain; is the runtime folder %s complete?\n", root);
	}
	RouteFatalSignals();
	mono_domain_set_config(domain, (root + "cfg/mono/").c_str(), "kez.config");
	mono_install_unhandled_exception_hook(&OnUnhandledException, nullptr);
}

void MonoComponentHostShared::PrintException(MonoObject* exception, bool fatal)
{
	if (!exception || !mono_object_get_class(exception))
	{
		return;
	}
	MonoObject* raised = nullptr;
	MonoString* text = mono_object_to_string(exception, &raised);
	if (raised)
	{
		text = PropertyString(exception, "Message");
	}
	MonoString* trace = PropertyString(exception, "StackTrace");

	char* textUtf8 = Utf8OrEmpty(text);
	char* traceUtf8 = Utf8OrEmpty(trace);
	std::string message = textUtf8 ? textUtf8 : "";
	std::string stack = traceUtf8 ? traceUtf8 : "";
	mono_free(textUtf8);
	mono_free(traceUtf8);

	if (fatal)
	{
		FatalError("Unhandled exception in Mono script environment: %s\n%s", message, stack);
	}
	std::string line = fmt::sprintf("Exception in Mono script environment: %s\n%s", message, stack);
	CoreTrace("monohost", __func__, __FILE__, __LINE__, line.c_str());
}

uint64_t MonoComponentHostShared::GetMemoryUsage()
{
	MonoDomain* domain = mono_domain_get();
	// A thread without a domain runs no managed code to count.
	if (!domain)
	{
		return 0;
	}
	return QueryDomainUsage(mono_domain_get_id(domain));
}
}
