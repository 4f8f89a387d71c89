// The browser developer-tools trace of a snapshot, in the trace-event JSON
// that performance panels load: frames become frame markers, resource and
// scope records nested user-timing slices on their track, and the profiled
// resources' script threads get thread names. nlohmann's default object
// keeps keys sorted, which is the order the file is written in.

#include "ProfileSnapshot.h"

#include <fmt/printf.h>

#include <array>
#include <map>
#include <string_view>
#include <vector>

namespace ky
{
namespace
{
using json = nlohmann::json;

// A one-pixel JPEG shown for a frame that carries no screenshot of its own.
constexpr std::string_view kBlankScreenshot =
    "/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAMCAgICAgMCAgIDAwMDBAYEBAQEBAgGBgUGCQgKCgkICQkKDA8MCgsOCwkJDRENDg8QEBEQCgwS"
    "ExIQEw8QEBD/2wBDAQMDAwQDBAgEBAgQCwkLEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBAQEBD/wAAR"
    "CAABAAEDASIAAhEBAxEB/8QAFQABAQAAAAAAAAAAAAAAAAAAAAj/xAAUEAEAAAAAAAAAAAAAAAAAAAAA/8QAFQEBAQAAAAAAAAAAAAAAAAAA"
    "Bwn/xAAUEQEAAAAAAAAAAAAAAAAAAAAA/9oADAMBAAIRAxEAPwCdAAYqm//Z";
// A character lost or added where the literals join stops the build here; a changed one does not.
static_assert(kBlankScreenshot.size() == 384);

constexpr std::string_view kFrameCategory = "disabled-by-default-devtools.timeline.frame";

// What each record type becomes in the trace.
enum class TraceKind
{
	FrameBegin,
	SliceBegin,
	SliceEnd,
	FrameEnd,
};

struct TraceRow
{
	ProfilerEventType type;
	TraceKind kind;
};

constexpr std::array kTraceRows{
    TraceRow{ProfilerEventType::BeginTick, TraceKind::FrameBegin},
    TraceRow{ProfilerEventType::EnterResource, TraceKind::SliceBegin},
    TraceRow{ProfilerEventType::ExitResource, TraceKind::SliceEnd},
    TraceRow{ProfilerEventType::EnterScope, TraceKind::SliceBegin},
    TraceRow{ProfilerEventType::ExitScope, TraceKind::SliceEnd},
    TraceRow{ProfilerEventType::EndTick, TraceKind::FrameEnd},
};

// Null for a type that has no row, which Add takes as a record to count but not to write.
const TraceRow* FindTraceRow(int32_t type)
{
	for (const TraceRow& row : kTraceRows)
	{
		if (static_cast<int32_t>(row.type) == type)
		{
			return &row;
		}
	}
	return nullptr;
}

// Names a process or a track. The record sits at time 0 and belongs to process 1, the same process
// that Emit gives the other records.
json Metadata(const char* name, int32_t tid, const std::string& value)
{
	return {{"cat", "__metadata"}, {"ph", "M"},  {"ts", 0},
	        {"pid", 1},            {"tid", tid}, {"name", name},
	        {"args", {{"name", value}}}};
}

// A resource slice is titled by reason first: why "tick" and name "chat" give "tick (chat)". A
// scope goes by its name alone.
std::string SliceName(const ProfilerEvent& enter)
{
	if (enter.type == static_cast<int32_t>(ProfilerEventType::EnterResource))
	{
		return fmt::sprintf("%s (%s)", enter.why, enter.name);
	}
	return enter.name;
}

// Turns records into trace entries one at a time, in snapshot order. It keeps pointers to the
// enter records, so the snapshot's events must neither move nor die while the writer is in use.
class TraceWriter
{
public:
	explicit TraceWriter(json& events) : m_events(events) {}

	void Add(const ProfilerEvent& event)
	{
		const TraceRow* row = FindTraceRow(event.type);
		if (row)
		{
			Write(*row, event);
		}
		// Counts every record, written or not, so the numbers given to frames grow but have gaps.
		// For a first frame of begin, enter, exit and end, the end record sees 3; with the extra
		// step in Write the next record sees 5.
		++m_counter;
	}

private:
	void Write(const TraceRow& row, const ProfilerEvent& event)
	{
		// Kept per thread, so that an exit closes the latest slice of its own track even when
		// records of several threads alternate.
		std::vector<const ProfilerEvent*>& open = m_open[event.threadId];
		switch (row.kind)
		{
		case TraceKind::FrameBegin:
			Emit(event, {{"cat", kFrameCategory}, {"name", "BeginFrame"}, {"s", "t"}, {"ph", "I"},
			             {"args", {{"layerTreeId", nullptr}}}});
			break;
		case TraceKind::SliceBegin:
			Emit(event, {{"cat", "blink.user_timing"}, {"name", SliceName(event)}, {"ph", "B"}});
			// A slice whose exit is not in the snapshot keeps its begin entry and gets no end
			// entry.
			open.push_back(&event);
			break;
		case TraceKind::SliceEnd:
			// An exit with nothing open on its track is left out entirely.
			if (open.empty())
			{
				// Returning here also skips the heap counter below.
				return;
			}
			// The title comes from the matching enter record, so both ends of a slice agree. It
			// has to be read before pop_back drops that record.
			Emit(event, {{"cat", "blink.user_timing"}, {"name", SliceName(*open.back())}, {"ph", "E"}});
			open.pop_back();
			break;
		case TraceKind::FrameEnd:
			// One end record becomes three entries: activation, drawing and the screenshot. The
			// frame id and the screenshot id are the same counter value.
			Emit(event, {{"cat", kFrameCategory}, {"name", "ActivateLayerTree"}, {"s", "t"}, {"ph", "I"},
			             {"args", {{"layerTreeId", nullptr}, {"frameId", m_counter}}}});
			Emit(event, {{"cat", kFrameCategory}, {"name", "DrawFrame"}, {"s", "t"}, {"ph", "I"},
			             {"args", {{"layerTreeId", nullptr}}}});
			Emit(event, {{"cat", "disabled-by-default-devtools.screenshot"}, {"name", "Screenshot"},
			             {"id", m_counter}, {"ph", "O"},
			             {"args", {{"snapshot", event.why.empty() ? std::string(kBlankScreenshot) : event.why}}}});
			break;
		}
		// Zero means that the record carries no heap figure; writing it would draw a drop to
		// nothing in the memory graph.
		if (event.heapSize != 0)
		{
			Emit(event, {{"cat", "disabled-by-default-devtools.timeline"}, {"name", "UpdateCounters"}, {"ph", "I"},
			             {"s", "g"}, {"args", {{"data", {{"jsHeapSizeUsed", event.heapSize}}}}}});
		}
		if (row.kind == TraceKind::FrameEnd)
		{
			++m_counter;
		}
	}

	// Takes the entry by value and adds what every entry from a record shares: process, track and
	// time.
	void Emit(const ProfilerEvent& event, json record)
	{
		record["pid"] = 1;
		record["tid"] = event.threadId;
		record["ts"] = event.time;
		m_events.push_back(std::move(record));
	}

	json& m_events;
	// Open enter records per track; they point into the snapshot.
	std::map<int32_t, std::vector<const ProfilerEvent*>> m_open;
	uint64_t m_counter = 0;
};
}

// The track names and the start marker go in ahead of the records. The result is an object with
// the single key "traceEvents".
json BuildDevToolsTrace(const ProfileSnapshot& snapshot, const std::string& productUrl)
{
	json events = json::array();
	events.push_back(Metadata("process_name", kFrameTrack, "Browser"));
	events.push_back(Metadata("thread_name", kFrameTrack, "CrBrowserMain"));
	events.push_back(Metadata("thread_name", kMainScriptTrack, "CrRendererMain"));
	for (const ProfileThread& thread : snapshot.threads)
	{
		events.push_back(Metadata("thread_name", thread.threadId, thread.name));
	}
	events.push_back(
	    {{"cat", "disabled-by-default-devtools.timeline"},
	     {"name", "TracingStartedInBrowser"},
	     {"ph", "I"},
	     {"ts", 0},
	     {"pid", 1},
	     {"tid", kFrameTrack},
	     {"args",
	      {{"data",
	        {{"frameTreeNodeId", 1},
	         {"persistentIds", true},
	         {"frames", json::array({{{"frame", "FADE"}, {"url", productUrl}, {"name", "Halvard"}, {"processId", 1}}})}}}}}});

	TraceWriter writer(events);
	for (const ProfilerEvent& event : snapshot.events)
	{
		writer.Add(event);
	}
	return {{"traceEvents", std::move(events)}};
}

// An indent of -1 puts the whole trace on one line, and non-ASCII text stays as UTF-8. The replace
// handler substitutes U+FFFD for invalid UTF-8, where the default handler would throw and lose the
// trace over one bad name.
std::string SerializeTrace(const nlohmann::json& trace)
{
	return trace.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
}
