#pragma once

// The monitor's state and hook handlers. Ownership: every handler runs on
// the thread that raises its hook list, which for ticks, activations and
// resource start/stop/removal is the thread that ticks the manager, one at
// a time; the plain containers below are that thread's alone. `mutex`
// guards storing and copying out the records in `metrics`, which the
// reader of GetResourceDatas (another thread) copies out too.

#include "HookConnection.h"
#include "ResourceMonitor.h"

#include <tbb/concurrent_unordered_map.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <mutex>
#include <unordered_map>

namespace ky
{
class ResourceManager;

struct ResourceMetrics
{
	std::shared_ptr<TickMetrics<64, 200>> ticks;
	std::shared_ptr<TickMetrics<64, 200>> ticksInclusive;
	int64_t lastMemorySample = 0;
	int64_t memoryBytes = 0;
};

struct ResourceTiming
{
	std::atomic<int64_t> depth{0};
	int64_t inclusive = 0;
	int64_t exclusive = 0;
	int64_t exclusiveStart = 0;
	int64_t inclusiveStart = 0;
};

// Resource pointers share their low bits (allocation alignment), and the
// concurrent map picks buckets from the low bits of the hash: mixed, the
// keys spread over the buckets instead of queueing in a few.
struct ResourcePointerHash
{
	size_t operator()(const Resource* resource) const
	{
		uint64_t h = reinterpret_cast<uintptr_t>(resource) * 0x9E3779B97F4A7C15ull;
		return static_cast<size_t>(h ^ (h >> 29));
	}
};

class ResourceMonitorImpl : public ResourceMonitorImplBase
{
public:
	explicit ResourceMonitorImpl(ResourceMonitor* owner);
	~ResourceMonitorImpl() override;

	const std::vector<ResourceData>& GetResourceDatas();
	double GetAvgScriptMs() const { return avgScriptMs; }
	double GetAvgFrameMs() const { return avgFrameMs; }

private:
	void HookResource(Resource* resource);
	void OnResourceStart(Resource* resource);
	void ClearRecord(Resource* resource);
	void OnResourceDestroy(Resource* resource, const std::shared_ptr<bool>& gone);
	void OnEnter(Resource* resource, ResourceTiming& timing);
	void OnLeave(Resource* resource, ResourceTiming& timing);
	void OnTickStart();
	void OnTickEnd();
	void OnTickDuration();
	void ScanForWarnings();

	ResourceTiming& TimingOf(Resource* resource);
	std::shared_ptr<ResourceMetrics> RecordOf(Resource* resource);

	ResourceMonitor* owner;
	ResourceManager* manager = nullptr;

	std::shared_ptr<uint64_t> tickNumber = std::make_shared<uint64_t>(0);
	std::mutex mutex;
	tbb::concurrent_unordered_map<Resource*, std::shared_ptr<ResourceMetrics>, ResourcePointerHash> metrics;
	TickMetrics<64, 64> managerTickTimes{tickNumber};
	TickMetrics<64, 64> frameTimes{tickNumber};
	double avgScriptMs = 0.0;
	double avgFrameMs = 0.0;
	std::vector<ResourceData> resourceDatas;
	std::list<HookConnection> managerHooks;
	std::unordered_map<Resource*, std::list<HookConnection>> resourceHooks;
	std::unordered_map<Resource*, std::list<HookConnection>> destroyHooks;
	// The top is the back: a stack topped at the front would allocate and
	// free a block of the deque on every outermost activation.
	std::deque<Resource*> activeStack;
	tbb::concurrent_unordered_map<Resource*, std::unique_ptr<ResourceTiming>, ResourcePointerHash> timings;
	int64_t tickStart = 0;
};
}
