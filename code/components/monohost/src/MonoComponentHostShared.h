#pragma once

// Process-wide state of the .NET host: Mono's start-up and configuration,
// the report of managed exceptions, and the per-domain heap counts. Nothing
// here is ever torn down: Mono cannot be restarted in one process.

#include "KyExport.h"

#include <mono/metadata/object.h>

#include <cstdint>
#include <shared_mutex>
#include <string>

namespace ky::mono
{
class KY_EXPORT MonoComponentHostShared
{
public:
	// Configures Mono and creates the root domain, once per process.
	static void Initialize();

	// A managed exception, fatal or printed on the "monohost" channel.
	static void PrintException(MonoObject* exception, bool fatal);

	// The managed bytes counted for the calling thread's domain at the last
	// heap walk; asks for a fresh walk at the next collection.
	static uint64_t GetMemoryUsage();
};

// "<executable folder>ostra/clr2/": the root of Mono's files.
std::string RuntimeRoot();

// MONO_PATH for a runtime root: the framework folder, then its "v2/".
std::string MonoSearchPath(const std::string& runtimeRoot);

// Readers query memory counts; the heap walk and start-up write. Owned by
// MonoComponentHostShared.
std::shared_mutex& HostLock();
}
