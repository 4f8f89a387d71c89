#pragma once

// Lazy per-domain heap accounting and GC scopes for the script profiler,
// both driven by Mono's GC events.

#include <mono/metadata/profiler.h>

#include <cstdint>

namespace ky::mono
{
// Installed with mono_profiler_set_gc_event_callback.
void OnGcEvent(MonoProfiler* profiler, MonoProfilerGCEvent event, uint32_t generation, mono_bool isSerial);

// The counts of the domain at the last walk; marks that a walk is wanted.
uint64_t QueryDomainUsage(int32_t domainId);

// Bound to mono_enableMemoryUsageTracking.
bool& MemoryTrackingSwitch();
}
