#pragma once

// The profiler of one resource manager: a flat list of timestamped records
// of manager ticks, resource ticks and events, and the scopes that scripts
// and runtimes open, for a bounded or unbounded number of frames. Every
// manager carries one, attached when it is created; recorders find it in
// the current manager's component registry.
//
// Threads: records are appended from any thread without a lock (the buffer
// is lock-free). Starting and stopping take the process-wide recursive
// profiler lock, which the `profiler` command's handlers also hold while
// they read. Each recording runs on a fresh record buffer and thread map
// swapped in by StartRecording; the one before it stays alive until the
// next start, so an appender that read the old one just before the swap
// still writes into live memory, and readers under the lock see a buffer
// nobody clears.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "ProfilerEventBuffer.h"
#include "Registry.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <nlohmann/json.hpp>
#include <tbb/concurrent_unordered_map.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>

namespace ky
{
class Resource;

// True from StartRecording to StopRecording of any profiler.
KY_EXPORT extern std::atomic<bool> g_recordProfilerTime;

// Held by StartRecording and StopRecording and by the profiler command's
// handlers for their whole run (their detached readers included).
KY_EXPORT std::recursive_mutex& ProfilerLock();

class KY_EXPORT ProfilerComponent : public fwRefCountable
{
public:
	// Resource name to (profiler thread id, matched the filter).
	using ThreadMap = tbb::concurrent_unordered_map<std::string, std::tuple<int, bool>>;

	ProfilerComponent();
	~ProfilerComponent() override;

	virtual bool IsRecording();

	// Viewers of a built trace; fired by `profiler view`.
	fwEvent<const nlohmann::json&> OnViewProfile;

	void BeginTick(int64_t heapSize);
	void EndTick(int64_t heapSize);
	void EnterResource(const std::string& resource, const std::string& why);
	void ExitResource();
	void EnterScope(const std::string& scope, int64_t heapSize);
	void ExitScope(int64_t heapSize);

	// For runtimes that time their own work (their own tracks and clock):
	// appended only while recording.
	void Record(ProfilerEvent&& event);

	// The records and thread map of the current (or last) recording.
	const ProfilerEventBuffer& Get() const;
	const ThreadMap& Threads() const;

	int32_t GetFrames() const { return m_framesLeft.load(std::memory_order_relaxed); }
	// Monotonic microseconds at the start of the current (or last) recording.
	int64_t GetStartTime() const { return m_startTime.load(std::memory_order_relaxed); }
	bool IsScriptRecording();
	bool IsScriptStopping();
	void ScriptStopRecording();

	// Does not look at whether a recording runs: callers do.
	void StartRecording(int32_t frames, const std::string& resourceFilter);
	void StopRecording();

	// Gives a resource a profiler thread id the first time it ticks or gets
	// an event in a script-profiling recording, and asks its runtimes to
	// profile its scripts when it matches the filter.
	void SetupScriptConnection(Resource* resource);
	void ShutdownScriptConnection();

	// The inspector page of a hosted browser developer-tools front end
	// (setting `profiler_devToolsUrl`).
	static std::string GetDevToolsURL();

	// The monotonic clock in whole microseconds.
	static int64_t Now();

private:
	struct Recording
	{
		ProfilerEventBuffer events;
		ThreadMap threads;
	};

	void Append(int32_t track, ProfilerEventType type, const std::string& name, const std::string& why,
	            int64_t heapSize);

	// Swapped under the profiler lock; read without it by the record
	// operations. m_previous keeps the one before alive (see the top).
	std::atomic<Recording*> m_recording;
	std::unique_ptr<Recording> m_current;
	std::unique_ptr<Recording> m_previous;

	// Written under the profiler lock, read by the record operations without
	// it.
	std::atomic<bool> m_isRecording{false};
	std::atomic<int64_t> m_startTime{0};
	std::atomic<int32_t> m_framesLeft{0};
	std::atomic<bool> m_scriptProfiling{false};
	std::atomic<bool> m_scriptStopRequested{false};
	// Set when the frame count ran out in this tick's BeginTick; EndTick stops.
	std::atomic<bool> m_stopAtTickEnd{false};
	std::string m_resourceFilter;
};

// Connects the profiler's hooks to every new resource manager and resource.
void ConnectProfilerHooks();
}

DECLARE_INSTANCE_TYPE(ky::ProfilerComponent)
