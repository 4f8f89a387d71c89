/*
 * Reads recorded profiler events in two ways: as a copy that stands apart from the profiler, and
 * as indented text passed line by line to a print function. Both walk the event buffer once, in
 * its own order.
 */
#include "ProfileSnapshot.h"

#include <fmt/printf.h>

#include <array>
#include <string_view>

namespace ky
{
namespace
{
struct DumpRow
{
	ProfilerEventType type;
	std::string_view code;
	// Indentation change before (exits) and after (enters) the line.
	int before;
	int after;
};

constexpr std::array kDumpRows{
    DumpRow{ProfilerEventType::BeginTick, ">FRM", 0, 0},  DumpRow{ProfilerEventType::EnterResource, ">RES", 0, 2},
    DumpRow{ProfilerEventType::ExitResource, "<RES", -2, 0}, DumpRow{ProfilerEventType::EnterScope, ">SCO", 0, 2},
    DumpRow{ProfilerEventType::ExitScope, "<SCO", -2, 0},  DumpRow{ProfilerEventType::EndTick, "<FRM", 0, 0},
};

// Null for an unknown type; such a record is still printed, with no code and no change of
// indentation.
const DumpRow* FindDumpRow(int32_t type)
{
	for (const DumpRow& row : kDumpRows)
	{
		if (static_cast<int32_t>(row.type) == type)
		{
			return &row;
		}
	}
	return nullptr;
}
}

ProfileSnapshot MakeProfileSnapshot(const ProfilerComponent& profiler)
{
	ProfileSnapshot snapshot;
	bool tickStarts = true;
	profiler.Get().ForEach([&](const ProfilerEvent& event) {
		if (tickStarts)
		{
			snapshot.ticks.push_back(snapshot.events.size());
			tickStarts = false;
		}
		tickStarts = event.type == static_cast<int32_t>(ProfilerEventType::BeginTick);
		snapshot.events.push_back(event);
	});
	for (const auto& [name, thread] : profiler.Threads())
	{
		// Only threads whose flag is set are listed, although the events of the others are copied
		// too.
		if (std::get<1>(thread))
		{
			snapshot.threads.push_back({std::get<0>(thread), name});
		}
	}
	return snapshot;
}

void DumpProfilerEvents(const ProfilerEventBuffer& events, const std::function<void(const std::string&)>& print)
{
	// An exit before any enter would indent below zero: the indentation
	// stops at the left margin instead.
	int indent = 0;
	events.ForEach([&](const ProfilerEvent& event) {
		const DumpRow* row = FindDumpRow(event.type);
		// Exits step back before their line and enters step in after theirs, so both ends of a
		// pair line up. A resource entered at column 0 puts a scope inside it at 2; the scope's
		// exit prints at 2 and the resource's at 0.
		indent = std::max(0, indent + (row ? row->before : 0));
		std::string head =
		    fmt::sprintf("%s%s @ %d", std::string(indent, ' '), row ? row->code : "", static_cast<int64_t>(event.time));
		switch (static_cast<ProfilerEventType>(event.type))
		{
		case ProfilerEventType::EnterResource:
			print(fmt::sprintf("%s res: %s, why: %s\n", head, event.name, event.why));
			break;
		case ProfilerEventType::EnterScope:
			print(fmt::sprintf("%s scope: %s\n", head, event.name));
			break;
		default:
			print(fmt::sprintf("%s \n", head));
			break;
		}
		indent += row ? row->after : 0;
	});
}
}
