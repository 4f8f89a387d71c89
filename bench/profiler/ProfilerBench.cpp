// The cost of one profiler record (an EnterScope with a short name), read
// against two peers measured in the same run: the oneTBB concurrent vector
// the record buffer could have been, and a plain vector behind a mutex.
// Every case appends a fixed number of records per thread, into a fresh
// container, so memory stays bounded.

#include "ProfilerComponent.h"

#include <benchmark/benchmark.h>
#include <tbb/cache_aligned_allocator.h>
#include <tbb/concurrent_vector.h>

#include <memory>
#include <mutex>
#include <vector>

namespace
{
constexpr int64_t kPerThread = 200000;
const std::string kScope = "bench scope";

using ConcurrentEvents = tbb::concurrent_vector<ky::ProfilerEvent, tbb::cache_aligned_allocator<ky::ProfilerEvent>>;

ky::ProfilerEvent Sample()
{
	return {ky::kMainScriptTrack, static_cast<int32_t>(ky::ProfilerEventType::EnterScope),
	        static_cast<uint64_t>(ky::ProfilerComponent::Now()), kScope, {}, 0};
}

// Thread 0 sets the shared container up before the threads meet at the
// loop's start and takes it down after they meet at its end.
template<typename T>
struct Shared
{
	static inline T* value = nullptr;
};

void RecordWhileRecording(benchmark::State& state)
{
	auto*& profiler = Shared<ky::ProfilerComponent>::value;
	if (state.thread_index() == 0)
	{
		profiler = new ky::ProfilerComponent();
		profiler->StartRecording(-1, {});
	}
	for (auto _ : state)
	{
		profiler->EnterScope(kScope, 0);
	}
	if (state.thread_index() == 0)
	{
		profiler->StopRecording();
		profiler->Release();
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordWhileRecording)->Threads(1)->Threads(8)->Iterations(kPerThread)->UseRealTime();

void RecordNotRecording(benchmark::State& state)
{
	static ky::ProfilerComponent* idle = new ky::ProfilerComponent();
	for (auto _ : state)
	{
		idle->EnterScope(kScope, 0);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(RecordNotRecording)->Threads(1)->Threads(8)->UseRealTime();

void PeerConcurrentVector(benchmark::State& state)
{
	auto*& events = Shared<ConcurrentEvents>::value;
	if (state.thread_index() == 0)
	{
		events = new ConcurrentEvents();
	}
	for (auto _ : state)
	{
		events->push_back(Sample());
	}
	if (state.thread_index() == 0)
	{
		delete events;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PeerConcurrentVector)->Threads(1)->Threads(8)->Iterations(kPerThread)->UseRealTime();

void PeerLockedVector(benchmark::State& state)
{
	static std::mutex lock;
	auto*& events = Shared<std::vector<ky::ProfilerEvent>>::value;
	if (state.thread_index() == 0)
	{
		events = new std::vector<ky::ProfilerEvent>();
	}
	for (auto _ : state)
	{
		std::lock_guard guard(lock);
		events->push_back(Sample());
	}
	if (state.thread_index() == 0)
	{
		delete events;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PeerLockedVector)->Threads(1)->Threads(8)->Iterations(kPerThread)->UseRealTime();
}

BENCHMARK_MAIN();
