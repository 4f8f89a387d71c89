#pragma once

// What the profiler gives out: a snapshot of a recording, the saved
// recording file (msgpack) and its reading back, the browser developer-tools
// trace built from a snapshot, and the text dump of the live buffer.
//
// Saved file: one map {"ticks": [uint...], "events": [[threadId, type,
// time, name, why, heapSize]...], "threads": [{"thread_id", "name"}...]},
// every value in its shortest msgpack form.

#include "ProfilerComponent.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ky
{
struct ProfileThread
{
	int32_t threadId = 0;
	std::string name;

	bool operator==(const ProfileThread&) const = default;
};

struct ProfileSnapshot
{
	// Index 0 and every index whose preceding record is a BeginTick.
	std::vector<uint64_t> ticks;
	std::vector<ProfilerEvent> events;
	// The resources whose scripts were profiled.
	std::vector<ProfileThread> threads;

	bool operator==(const ProfileSnapshot&) const = default;
};

ProfileSnapshot MakeProfileSnapshot(const ProfilerComponent& profiler);

// Every header, number and string goes to `write` as one piece.
void WriteSavedProfile(const ProfileSnapshot& snapshot, const std::function<void(const char*, size_t)>& write);

// Throws std::runtime_error with a text for the operator when the bytes are
// not a saved recording.
ProfileSnapshot ReadSavedProfile(const std::vector<uint8_t>& bytes);

nlohmann::json BuildDevToolsTrace(const ProfileSnapshot& snapshot, const std::string& productUrl);

// Compact, non-ASCII as it is, invalid UTF-8 replaced by U+FFFD.
std::string SerializeTrace(const nlohmann::json& trace);

// One line per record through `print`, indented by the nesting of enters
// and exits.
void DumpProfilerEvents(const ProfilerEventBuffer& events, const std::function<void(const std::string&)>& print);
}
