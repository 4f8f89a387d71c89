/*
 * Records timed profiler events into the current recording and controls when that recording starts
 * and stops. Tick, resource and scope calls all end in Append, which drops them unless a recording
 * runs; Record takes ready-made events under the same condition. StartRecording swaps in an empty
 * recording, BeginTick counts frames down, and EndTick carries out the stop that the count asks
 * for. With a resource filter set, SetupScriptConnection also attaches the script runtimes of
 * matching resources, and StopRecording detaches them. Starts and stops take the shared lock,
 * while appends rely on atomics alone.
 */
#include "ProfilerComponent.h"

#include "ProfilerSettings.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceScriptingComponent.h"
#include "ScriptInterfaces.h"
#include "console/Console.h"

#include <chrono>

namespace ky
{
std::atomic<bool> g_recordProfilerTime{false};

// Recursive because a console sub-command may already hold it when its handler calls
// StartRecording or StopRecording, which lock it again on the same thread.
std::recursive_mutex& ProfilerLock()
{
	static std::recursive_mutex lock;
	return lock;
}

namespace
{
const std::string kNoText;

// Reaches only runtimes that also implement IScriptProfiler; a runtime whose interface query
// fails, or a resource without a scripting component, is passed over silently.
void ForAllProfilers(Resource* resource, const std::function<void(IScriptProfiler*)>& function)
{
	if (!resource->HasComponent<ResourceScriptingComponent>())
	{
		return;
	}
	resource->GetComponent<ResourceScriptingComponent>()->ForAllRuntimes([&function](IScriptRuntime* runtime) {
		OMPtr<IScriptProfiler> profiler;
		if (KY_SUCCEEDED(OMPtr<IScriptRuntime>(runtime).As(&profiler)))
		{
			function(profiler.GetRef());
		}
	});
}
}

// Begins with an empty recording, so Get and Threads have something to dereference before the
// first start.
ProfilerComponent::ProfilerComponent() : m_current(std::make_unique<Recording>())
{
	m_recording.store(m_current.get());
}

ProfilerComponent::~ProfilerComponent() = default;

// Microseconds on the steady clock, so a change of the wall clock cannot make record times run
// backwards.
int64_t ProfilerComponent::Now()
{
	return std::chrono::duration_cast<std::chrono::microseconds>(
	           std::chrono::steady_clock::now().time_since_epoch())
	    .count();
}

bool ProfilerComponent::IsRecording()
{
	return m_isRecording.load(std::memory_order_relaxed);
}

void ProfilerComponent::Append(int32_t track, ProfilerEventType type, const std::string& name,
                               const std::string& why, int64_t heapSize)
{
	// The texts are copied only once the record is known to be kept.
	if (!m_isRecording.load(std::memory_order_relaxed))
	{
		return;
	}
	int64_t now = g_recordProfilerTime.load(std::memory_order_relaxed) ? Now() : 0;
	// Times are relative to the start: a record made 2 ms after StartRecording stores 2000.
	m_recording.load(std::memory_order_acquire)
	    ->events.Append({track, static_cast<int32_t>(type),
	                     static_cast<uint64_t>(now - m_startTime.load(std::memory_order_relaxed)), name, why,
	                     heapSize});
}

void ProfilerComponent::Record(ProfilerEvent&& event)
{
	if (m_isRecording.load(std::memory_order_relaxed))
	{
		m_recording.load(std::memory_order_acquire)->events.Append(std::move(event));
	}
}

void ProfilerComponent::BeginTick(int64_t heapSize)
{
	Append(kFrameTrack, ProfilerEventType::BeginTick, kNoText, kNoText, heapSize);
	EnterScope("Resource Manager Tick", heapSize);
	// Counted down whether or not a recording runs; a count of 0 or below
	// never reaches 0 again (the decrement wraps rather than overflows).
	int32_t left = static_cast<int32_t>(static_cast<uint32_t>(m_framesLeft.load(std::memory_order_relaxed)) - 1);
	// With a frame count of 1, the first tick stores 0 and marks the stop, which the EndTick of
	// that same tick performs. A count of -1 becomes -2 and leaves the mark unset.
	m_framesLeft.store(left, std::memory_order_relaxed);
	// The last counted tick is recorded whole: stopping here would keep its
	// begin records without their ends.
	if (left == 0 && IsRecording())
	{
		m_stopAtTickEnd.store(true, std::memory_order_relaxed);
	}
}

void ProfilerComponent::EndTick(int64_t heapSize)
{
	// Closes the scope that BeginTick opened, ahead of the frame's own end record, so that the
	// scope nests inside the frame.
	Append(kMainScriptTrack, ProfilerEventType::ExitScope, kNoText, kNoText, heapSize);
	Append(kFrameTrack, ProfilerEventType::EndTick, kNoText, kNoText, 0);
	if (m_stopAtTickEnd.load(std::memory_order_relaxed))
	{
		StopRecording();
		console::Printf("cmd", "Stopped the recording\n");
	}
}

void ProfilerComponent::EnterResource(const std::string& resource, const std::string& why)
{
	Append(kMainScriptTrack, ProfilerEventType::EnterResource, resource, why, 0);
}

void ProfilerComponent::ExitResource()
{
	Append(kMainScriptTrack, ProfilerEventType::ExitResource, kNoText, kNoText, 0);
}

void ProfilerComponent::EnterScope(const std::string& scope, int64_t heapSize)
{
	Append(kMainScriptTrack, ProfilerEventType::EnterScope, scope, kNoText, heapSize);
}

void ProfilerComponent::ExitScope(int64_t heapSize)
{
	Append(kMainScriptTrack, ProfilerEventType::ExitScope, kNoText, kNoText, heapSize);
}

const ProfilerEventBuffer& ProfilerComponent::Get() const
{
	return m_recording.load(std::memory_order_acquire)->events;
}

const ProfilerComponent::ThreadMap& ProfilerComponent::Threads() const
{
	return m_recording.load(std::memory_order_acquire)->threads;
}

bool ProfilerComponent::IsScriptRecording()
{
	return IsRecording() && m_scriptProfiling.load(std::memory_order_relaxed);
}

bool ProfilerComponent::IsScriptStopping()
{
	return IsScriptRecording() && m_scriptStopRequested.load(std::memory_order_relaxed);
}

void ProfilerComponent::ScriptStopRecording()
{
	m_scriptStopRequested.store(true, std::memory_order_relaxed);
}

void ProfilerComponent::StartRecording(int32_t frames, const std::string& resourceFilter)
{
	std::lock_guard lock(ProfilerLock());
	// A fresh buffer and map: appenders may still hold the old ones.
	m_previous = std::move(m_current);
	m_current = std::make_unique<Recording>();
	m_recording.store(m_current.get(), std::memory_order_release);

	m_startTime.store(Now(), std::memory_order_relaxed);
	m_framesLeft.store(frames, std::memory_order_relaxed);
	m_stopAtTickEnd.store(false, std::memory_order_relaxed);
	m_resourceFilter = resourceFilter;
	m_scriptProfiling.store(!resourceFilter.empty(), std::memory_order_relaxed);
	g_recordProfilerTime.store(true, std::memory_order_relaxed);
	// Raised after the new buffer, start time and filter have been stored, since this flag is what
	// lets Append and Record through.
	m_isRecording.store(true, std::memory_order_release);
}

// Ends recording but keeps the buffer and thread map, so the result can still be saved, viewed or
// dumped until the next start replaces it.
void ProfilerComponent::StopRecording()
{
	std::lock_guard lock(ProfilerLock());
	// Comes before the flag is cleared: Record drops whatever a script profiler hands over once
	// the flag is down.
	ShutdownScriptConnection();
	m_isRecording.store(false, std::memory_order_relaxed);
	m_scriptProfiling.store(false, std::memory_order_relaxed);
	m_scriptStopRequested.store(false, std::memory_order_relaxed);
	m_stopAtTickEnd.store(false, std::memory_order_relaxed);
	m_resourceFilter.clear();
	g_recordProfilerTime.store(false, std::memory_order_relaxed);
}

// Called at every tick and event of a resource, but does its work once per resource name and
// recording. Resources the filter rejects are entered too, marked false, so later calls return
// early; they use up an id as well. If the first resource seen is rejected and the second matches,
// the second gets kFirstScriptThread + 1.
void ProfilerComponent::SetupScriptConnection(Resource* resource)
{
	if (!m_scriptProfiling.load(std::memory_order_relaxed))
	{
		return;
	}
	ThreadMap& threads = m_recording.load(std::memory_order_acquire)->threads;
	const std::string& name = resource->GetName();
	if (threads.find(name) != threads.end())
	{
		return;
	}
	int id = static_cast<int>(threads.size()) + kFirstScriptThread;
	// The filter is written only under the lock while no recording runs.
	bool matched = m_resourceFilter == "*" || m_resourceFilter == name;
	if (!threads.emplace(name, std::make_tuple(id, matched)).second || !matched)
	{
		return;
	}
	ForAllProfilers(resource, [this, id](IScriptProfiler* profiler) { profiler->SetupProfiler(this, id); });
}

void ProfilerComponent::ShutdownScriptConnection()
{
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	if (!manager)
	{
		return;
	}
	for (const auto& [name, thread] : m_recording.load(std::memory_order_acquire)->threads)
	{
		if (!std::get<1>(thread))
		{
			continue;
		}
		// Looked up by name again because the map holds no resource pointers; a name the manager
		// no longer finds is skipped.
		if (fwRefContainer<Resource> resource = manager->GetResource(name, true); resource.GetRef())
		{
			ForAllProfilers(resource.GetRef(), [](IScriptProfiler* profiler) { profiler->ShutdownProfiler(); });
		}
	}
}

std::string ProfilerComponent::GetDevToolsURL()
{
	return ProfilerDevToolsUrl();
}
}
