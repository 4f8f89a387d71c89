// The trace events. The list is pages of 314 events; a page limit bounds it
// to limit + 1 pages and a full list makes the callbacks fail with code 2,
// which the hooks raise as "TraceEvent list is full". The text of every
// written event comes from one table of templates (kTemplates).

#include "LmprofTraceEvents.h"

#include "Lmprof.h"
#include "LmprofReport.h"

#include "lauxlib.h"

#include <cstddef>
#include <new>

namespace ky::lmprof
{
namespace kind
{
constexpr uint32_t kFrameBegin = 0;
constexpr uint32_t kFrameEnd = 1;
constexpr uint32_t kScopeEnter = 2;
constexpr uint32_t kScopeLeave = 3;
constexpr uint32_t kRoutineEnter = 4;
constexpr uint32_t kRoutineLeave = 5;
constexpr uint32_t kLine = 6;
constexpr uint32_t kSample = 7;
// Given by Compress to events that should not be written. TraceWriter::Events has no case for it,
// so they fall through to the default and leave no output.
constexpr uint32_t kDropped = 10;
}

// One slot for all kinds; the two links mean different things by kind. They are plain pointers
// into the pages, which holds because a page is never moved or freed while the list lives.
struct Event
{
	uint32_t kind = 0;
	int32_t line = 0;
	Measure measure;
	Record* record = nullptr;
	uint64_t frameId = 0;
	// Enter: its leave event; leave: its enter event; line: the next older
	// line event of the same call.
	Event* link = nullptr;
	// Enter: its newest line event; line: the next newer one.
	Event* secondLink = nullptr;
};

namespace
{
constexpr uint64_t kPageBytes = 32768;
constexpr size_t kEventsPerPage = 314;
constexpr uint64_t kEventBytes = 88;
// Also a position in kErrorNames, which ErrorName counts from 1: code 2 is "TraceEvent list is
// full".
constexpr int kListFull = 2;
static_assert(sizeof(Event) == kEventBytes);

constexpr const char* kErrorNames[] = {
	"Invalid TraceEvent list configuration",
	"TraceEvent list is full",
	"Could not allocate TraceEvent compression stack",
	"Maximum ENTER_SCOPE limit reached",
	"Handled EXIT_SCOPE TraceEvent without associated ENTER_SCOPE",
	"Process identifier mismatch for ENTER_SCOPE/EXIT_SCOPE pairing",
	"Thread identifier mismatch for ENTER_SCOPE/EXIT_SCOPE pairing",
	"Mismatch in function information handles (yield[C] != resume[C] only accepted)",
};

struct Page
{
	uint64_t used = 0;
	Page* next = nullptr;
	// Raw storage: an event is made when it is handed out, so a fresh page
	// costs no pass over its memory.
	alignas(Event) std::byte storage[kEventsPerPage * sizeof(Event)];

	Event& At(uint64_t index) { return std::launder(reinterpret_cast<Event*>(storage))[index]; }
	// Doesn't test for a full page; EventList::Next makes sure that `used` is below kEventsPerPage
	// before it calls this.
	Event* Make() { return new (&storage[used++ * sizeof(Event)]) Event{}; }
};

// The pages come from the Lua state's own allocator, taken before the
// profile wraps it (so they are never counted as the script's memory): the
// runtime's allocator keeps freed blocks for reuse, where the C++ heap gave
// each new profile fresh memory to fault in page by page.
struct EventList
{
	lua_Alloc allocate = nullptr;
	void* allocatorData = nullptr;
	uint64_t extraPages = 0;
	uint64_t pageLimit = 0;
	uint64_t frameId = 1;
	uint64_t startTime = 0;
	Page* first = nullptr;
	Page* last = nullptr;

	// The list owns its pages and frees them in the destructor, which is why copying is ruled out:
	// two copies would free the same pages.
	EventList(lua_Alloc allocator, void* data) : allocate(allocator), allocatorData(data) {}
	EventList(const EventList&) = delete;
	EventList& operator=(const EventList&) = delete;

	~EventList()
	{
		for (Page* page = first; page;)
		{
			Page* next = page->next;
			page->~Page();
			// A new size of 0 asks a Lua allocator to free the block, and it expects the exact
			// size the block was requested with.
			allocate(allocatorData, page, sizeof(Page), 0);
			page = next;
		}
	}

	Page* NewPage()
	{
		void* block = allocate(allocatorData, nullptr, 0, sizeof(Page));
		// Written without parentheses or braces on purpose: Page{} would first clear the whole
		// storage, the cost that raw storage avoids.
		return block ? new (block) Page : nullptr;
	}

	// Hands out the next free slot, or null when the limit is reached or no memory is left. The
	// first page is not counted in extraPages: with a limit of 3 the list holds 4 pages, 4 * 314 =
	// 1256 events, and the request after that gets null. A limit of 0 means no limit.
	Event* Next()
	{
		if (last->used == kEventsPerPage)
		{
			if (last->next)
			{
				last = last->next;
				last->used = 0;
			}
			else
			{
				if (pageLimit && extraPages >= pageLimit)
				{
					return nullptr;
				}
				Page* page = NewPage();
				if (!page)
				{
					return nullptr;
				}
				last->next = page;
				last = page;
				++extraPages;
			}
		}
		return last->Make();
	}

	// Visits the events in the order they were recorded, which Events relies on to pair samples
	// and to write begins before their ends. It stops at `last`, since pages behind it hold no
	// current events.
	template<typename F>
	void ForEach(F&& function)
	{
		for (Page* page = first; page; page = page->next)
		{
			for (uint64_t i = 0; i < page->used; ++i)
			{
				function(page->At(i));
			}
			if (page == last)
			{
				break;
			}
		}
	}
};

EventList* List(const State* S)
{
	return static_cast<EventList*>(S->context);
}

// Takes everything from S->now, including the thread the event belongs to; the ids passed as
// arguments are not used.
int TraceScope(lua_State*, State* S, uint64_t, uint64_t, int enter)
{
	Event* event = List(S)->Next();
	if (!event)
	{
		return kListFull;
	}
	event->kind = enter ? kind::kScopeEnter : kind::kScopeLeave;
	event->measure = S->now;
	return 0;
}

int TraceRoutine(lua_State*, State* S, Frame* frame, int enter)
{
	Event* event = List(S)->Next();
	if (!event)
	{
		return kListFull;
	}
	event->kind = enter ? kind::kRoutineEnter : kind::kRoutineLeave;
	// The frame's own measure is stored rather than S->now, so the event carries the figures kept
	// for this call.
	event->measure = frame->measure;
	event->record = frame->record;
	if (enter)
	{
		// Kept in the frame so that TraceSample can attach line events to the call and the leave
		// event can find its partner.
		frame->enterEvent = event;
	}
	else if (frame->enterEvent)
	{
		// Linked in both directions, because Compress starts at the enter event and has to drop
		// the pair together. A leave without a recorded enter stays unlinked and is therefore
		// never dropped.
		event->link = frame->enterEvent;
		frame->enterEvent->link = event;
	}
	return 0;
}

int TraceSample(lua_State*, State* S, Frame* frame, int line)
{
	// A call whose enter event was not recorded gets neither line nor sample events.
	Event* enter = frame->enterEvent;
	if (!enter)
	{
		return 0;
	}
	Event* event = List(S)->Next();
	if (!event)
	{
		return kListFull;
	}
	event->measure = S->now;
	// A negative line marks a plain instruction sample. It is not linked to the call, so Compress
	// never drops it.
	if (line < 0)
	{
		event->kind = kind::kSample;
		return 0;
	}
	event->kind = kind::kLine;
	event->record = frame->record;
	event->line = line;
	// Each line event goes to the head of the call's list. After lines A, B and C the enter event
	// points to C, C.link is B, B.link is A and A.link is null, while secondLink runs the other
	// way from A to C.
	event->link = enter->secondLink;
	if (enter->secondLink)
	{
		enter->secondLink->secondLink = event;
	}
	enter->secondLink = event;
	return 0;
}

void TraceFree(lua_State*, void* context)
{
	delete static_cast<EventList*>(context);
}

// Adds a frame mark under thread id 1, the id that Header names "CrBrowserMain". When the list is
// full the mark is left out without an error, unlike the events of the callbacks.
void RecordFrame(State* S, bool begin, uint64_t time)
{
	// The former flag is saved and put back, so a caller that already ignores allocations still
	// does so afterwards.
	uint32_t ignoring = S->state & state::kIgnoreAlloc;
	S->state |= state::kIgnoreAlloc;
	EventList* list = List(S);
	if (Event* event = list->Next())
	{
		event->kind = begin ? kind::kFrameBegin : kind::kFrameEnd;
		event->measure = S->now;
		event->measure.processId = S->configuredProcessId;
		event->measure.threadId = 1;
		event->measure.time = time;
		// A begin takes a new number and the following end repeats it: frameId starts at 1, so the
		// first pair is 2 and 2.
		event->frameId = begin ? ++list->frameId : list->frameId;
	}
	S->state = (S->state & ~state::kIgnoreAlloc) | ignoring;
}

// The written events, their category, phase and scope ("s"); a null name or
// phase is the event's own.
enum class Template : uint8_t
{
	Metadata,
	TracingStarted,
	BeginFrame,
	ActivateLayerTree,
	DrawFrame,
	UserTiming,
	Line,
	EvaluateScript,
	UpdateCounters,
};

struct EventTemplate
{
	const char* name;
	const char* category;
	const char* phase;
	const char* scope;
};

constexpr const char* kTimeline = "disabled-by-default-devtools.timeline";
constexpr const char* kFrameTimeline = "disabled-by-default-devtools.timeline.frame";
constexpr const char* kUserTiming = "blink.user_timing";

// Indexed by the value of Template, so rows and enumerators must stay in the same order. Where the
// name is null, Begin uses the caller's; a null phase means the caller must supply one.
constexpr EventTemplate kTemplates[] = {
	{ nullptr, "__metadata", "M", nullptr },
	{ "TracingStartedInBrowser", kTimeline, "I", nullptr },
	{ "BeginFrame", kFrameTimeline, "I", "t" },
	{ "ActivateLayerTree", kFrameTimeline, "I", "t" },
	{ "DrawFrame", kFrameTimeline, "I", "t" },
	{ nullptr, kUserTiming, nullptr, nullptr },
	{ nullptr, kUserTiming, "I", "t" },
	{ "EvaluateScript", kTimeline, "X", nullptr },
	{ "UpdateCounters", kTimeline, "I", "g" },
};

class TraceWriter
{
public:
	TraceWriter(lua_State* L, State* S, ReportSink& sink) : m_L(L), m_S(S), m_sink(sink) {}

	void Header()
	{
		luaL_checkstack(m_L, 3, "tracevent_table_header");
		uint64_t process = m_S->configuredProcessId;
		Metadata("process_name", process, 1, "Browser");
		Metadata("thread_name", process, 1, "CrBrowserMain");
		Metadata("thread_name", process, m_S->configuredThreadId, "CrRendererMain");
		Metadata("thread_name", process, 2, "Instruction Sampling");
		if (!m_S->HasOption(option::kTracing))
		{
			TracingStarted(process);
		}
		if (m_S->HasOption(option::kSplit))
		{
			PushConfigTable(m_L, config::kThreadNames);
			lua_pushnil(m_L);
			// The key is only tested and read as an integer, never passed to lua_tostring, which
			// could change it in place and confuse lua_next. Entries without a numeric key or a
			// usable name are skipped.
			while (lua_next(m_L, -2))
			{
				if (lua_type(m_L, -2) == LUA_TNUMBER &&
				    (lua_type(m_L, -1) == LUA_TSTRING || lua_type(m_L, -1) == LUA_TNUMBER))
				{
					lua_pushvalue(m_L, -1);
					std::string name = lua_tostring(m_L, -1);
					lua_pop(m_L, 1);
					Metadata("thread_name", process, static_cast<uint64_t>(lua_tointeger(m_L, -2)), name);
				}
				lua_pop(m_L, 1);
			}
			lua_pop(m_L, 1);
		}
	}

	void Events()
	{
		luaL_checkstack(m_L, 8, "traceevent_table_events");
		// Counter events are thinned out to every n-th written enter or leave event. Zero and
		// negative settings mean 20.
		int64_t frequency = m_S->counterFrequency > 0 ? m_S->counterFrequency : 20;
		int64_t counter = 0;
		const Event* pendingSample = nullptr;
		List(m_S)->ForEach([&](const Event& event) {
			switch (event.kind)
			{
			case kind::kFrameBegin:
				Frame(Template::BeginFrame, event);
				break;
			case kind::kFrameEnd:
				Frame(Template::ActivateLayerTree, event);
				Frame(Template::DrawFrame, event);
				break;
			case kind::kScopeEnter:
			case kind::kScopeLeave:
			{
				uint64_t thread = event.measure.threadId;
				std::string name =
				    FunctionName(m_L, thread, thread == m_S->configuredThreadId ? "Main" : "Routine");
				Measure at = event.measure;
				// The event is moved to the configured main thread while its name still comes from
				// its own thread, so the coroutines' scopes appear as named slices on one
				// timeline.
				at.threadId = m_S->configuredThreadId;
				UserTiming(name, event.kind == kind::kScopeEnter ? "B" : "E", at);
				break;
			}
			case kind::kRoutineEnter:
			case kind::kRoutineLeave:
				// Checked before the counter is advanced, so root and ignored records neither
				// appear nor count towards the next counter event.
				if (event.record->flags & (record_flag::kRoot | record_flag::kIgnored))
				{
					break;
				}
				UserTiming(event.record->source.empty() ? "?" : event.record->source,
				           event.kind == kind::kRoutineEnter ? "B" : "E", event.measure);
				// With a frequency of 3, the third, sixth and ninth written events are followed by
				// a counter event. A frequency of 1 skips the counting and writes one each time.
				if (m_S->HasMode(mode::kMemory) && (frequency == 1 || ++counter % frequency == 0))
				{
					Counters(event.measure);
					counter = 0;
				}
				break;
			case kind::kLine:
				Line(event);
				break;
			case kind::kSample:
				// A sample lasts until the next one, so each is written only when its successor
				// turns up: samples at 100, 150 and 230 give durations of 50 and 80. The last one
				// has no end and is not written.
				if (pendingSample)
				{
					Sample(*pendingSample, event);
				}
				pendingSample = &event;
				break;
			default:
				break;
			}
		});
	}

	void Metadata()
	{
		m_sink.BeginObject("metadata");
		m_sink.Integer("bitness", 64);
		m_sink.Text("domain", "WIN_QPC");
		if (m_sink.IsText())
		{
			m_sink.Text("command_line", "");
		}
		m_sink.Integer("highres-ticks", 1);
		m_sink.Integer("physical-memory", 0);
		m_sink.Text("user-agent", "lmprof");
		// The dialect this runtime was built against names itself.
		m_sink.Text("command_line", LUA_DIALECT);
		m_sink.Text("v8-version", LUA_DIALECT);
		m_sink.End();
	}

private:
	// Opens the event's object and leaves it open; each caller adds its fields and must call End
	// itself. The name is ignored if the template has one. The phase may be null only for
	// templates with a phase of their own, since Text needs a string.
	void Begin(Template which, const std::string& name, const char* phase)
	{
		const EventTemplate& t = kTemplates[static_cast<size_t>(which)];
		m_sink.BeginObject(nullptr);
		m_sink.Text("cat", t.category);
		m_sink.Text("name", t.name ? std::string(t.name) : name);
		m_sink.Text("ph", t.phase ? t.phase : phase);
		if (t.scope)
		{
			m_sink.Text("s", t.scope);
		}
	}

	void Place(uint64_t processId, uint64_t threadId, uint64_t time)
	{
		m_sink.Integer("pid", static_cast<int64_t>(processId));
		m_sink.Integer("tid", static_cast<int64_t>(threadId));
		m_sink.Unsigned("ts", ReportTime(*m_S, time));
	}

	void Metadata(const char* what, uint64_t processId, uint64_t threadId, const std::string& name)
	{
		Begin(Template::Metadata, what, nullptr);
		Place(processId, threadId, 0);
		m_sink.BeginObject("args");
		m_sink.Text("name", name);
		m_sink.End();
		m_sink.End();
	}

	void TracingStarted(uint64_t processId)
	{
		Begin(Template::TracingStarted, "", nullptr);
		Place(processId, 1, 0);
		m_sink.BeginObject("args");
		m_sink.BeginObject("data");
		m_sink.Integer("frameTreeNodeId", 1);
		m_sink.Boolean("persistentIds", true);
		m_sink.BeginArray("frames");
		m_sink.BeginObject(nullptr);
		m_sink.Text("frame", "FADE");
		m_sink.Text("url", m_S->url.value_or(""));
		m_sink.Text("name", m_S->name.value_or(""));
		m_sink.Integer("processId", static_cast<int64_t>(processId));
		// Five Ends close, from the inside out, the frame object, the frames array, data, args and
		// the event itself.
		m_sink.End();
		m_sink.End();
		m_sink.End();
		m_sink.End();
		m_sink.End();
	}

	void Frame(Template which, const Event& event)
	{
		Begin(which, "", nullptr);
		Place(event.measure.processId, event.measure.threadId, event.measure.time);
		// The text forms get args for every frame event. In the table form only ActivateLayerTree
		// has them, because frameId is the one value that form would hold there.
		if (m_sink.IsText() || which == Template::ActivateLayerTree)
		{
			m_sink.BeginObject("args");
			if (which == Template::ActivateLayerTree)
			{
				m_sink.Integer("frameId", static_cast<int64_t>(event.frameId));
			}
			m_sink.Null("layerTreeId");
			m_sink.End();
		}
		m_sink.End();
	}

	void UserTiming(const std::string& name, const char* phase, const Measure& at)
	{
		Begin(Template::UserTiming, name, phase);
		Place(at.processId, at.threadId, at.time);
		m_sink.End();
	}

	void Line(const Event& event)
	{
		std::string source = event.record->source.empty() ? "?" : event.record->source;
		Begin(Template::Line, source + ": Line " + std::to_string(event.line), nullptr);
		Place(event.measure.processId, event.measure.threadId, event.measure.time);
		m_sink.End();
	}

	void Sample(const Event& sample, const Event& next)
	{
		Begin(Template::EvaluateScript, "", nullptr);
		// Samples go to thread id 2, which Header names "Instruction Sampling", whatever thread
		// they were taken on.
		Place(m_S->configuredProcessId, 2, sample.measure.time);
		m_sink.Unsigned("dur", ReportTime(*m_S, next.measure.time - sample.measure.time));
		m_sink.End();
	}

	void Counters(const Measure& at)
	{
		Begin(Template::UpdateCounters, "", nullptr);
		Place(at.processId, at.threadId, at.time);
		m_sink.BeginObject("args");
		m_sink.BeginObject("data");
		// The unsigned difference is cast to a signed value, so more freed than allocated comes
		// out negative: 100 allocated and 160 freed give -60.
		m_sink.Integer("jsHeapSizeUsed", static_cast<int64_t>(at.allocated - at.deallocated));
		m_sink.End();
		m_sink.End();
		m_sink.End();
	}

	lua_State* m_L;
	State* m_S;
	ReportSink& m_sink;
};

// Turns clock readings into times since the start, without the profiler's own overhead: with a
// start of 1000, an event at 1500 with an overhead of 30 becomes 470. The stored events are
// changed, so a second pass over the same list would subtract again.
void Normalise(State* S)
{
	EventList* list = List(S);
	list->ForEach([&](Event& event) { event.measure.time -= list->startTime + event.measure.overhead; });
}

// Drops calls that are ignored or shorter than the threshold, together with their leave and line
// events. It must follow Normalise, so that overhead doesn't lengthen a call: with a threshold of
// 60, enter at 470 and leave at 520 last 50 and are dropped. A threshold of 0 drops ignored calls
// only.
void Compress(State* S)
{
	List(S)->ForEach([&](Event& event) {
		// A call that was still open when recording ended has no leave event and so no duration;
		// it is kept.
		if (event.kind != kind::kRoutineEnter || !event.link)
		{
			return;
		}
		uint64_t duration = event.link->measure.time - event.measure.time;
		if (event.record->Ignored() || (S->threshold > 0 && duration < S->threshold))
		{
			event.kind = kind::kDropped;
			event.link->kind = kind::kDropped;
			for (Event* line = event.secondLink; line; line = line->link)
			{
				line->kind = kind::kDropped;
			}
		}
	});
}

void WriteTraceHeader(ReportSink& sink, const State& S, const EventList& list)
{
	WriteGraphHeader(sink, S);
	sink.Boolean("compress", S.HasOption(option::kCompress));
	sink.Integer("eventsize", kEventBytes);
	sink.Integer("eventpages", kEventsPerPage);
	sink.Unsigned("usedpages", list.extraPages);
	sink.Unsigned("totalpages", list.pageLimit);
	sink.Unsigned("pagelimit", list.pageLimit * kPageBytes);
	sink.Integer("pagesize", kPageBytes);
	double usage = 0;
	if (list.extraPages && list.pageLimit)
	{
		// The share of the allowed extra pages that is filled, the last one counted by its events:
		// 2 extra pages, 157 of 314 events in the last and a limit of 4 give (1 + 0.5) / 4 =
		// 0.375. It stays 0 without a limit or while the first page is enough.
		usage = (static_cast<double>(list.extraPages - 1) +
		         static_cast<double>(list.last->used) / static_cast<double>(kEventsPerPage)) /
		        static_cast<double>(list.pageLimit);
	}
	sink.Float("pageusage", usage);
}
}

bool CreateEventList(lua_State* L, State* S)
{
	void* allocatorData = nullptr;
	lua_Alloc allocator = lua_getallocf(L, &allocatorData);
	auto* list = new (std::nothrow) EventList(allocator, allocatorData);
	Page* page = list ? list->NewPage() : nullptr;
	if (!page)
	{
		// Fine for both failures: deleting null does nothing, and a list without a first page has
		// no pages to free.
		delete list;
		return false;
	}
	list->first = list->last = page;
	// The option is in bytes and is rounded down to pages: 100000 / 32768 gives 3. Anything below
	// 32768 gives 0, which Next reads as no limit.
	list->pageLimit = S->pageLimit / kPageBytes;
	// From here on the state's context owns the list, and ClearSingleton frees it through
	// freeCallback.
	S->context = list;
	S->scopeCallback = &TraceScope;
	S->routineCallback = &TraceRoutine;
	S->sampleCallback = &TraceSample;
	S->freeCallback = &TraceFree;
	return true;
}

void SetTraceStart(State* S, uint64_t time)
{
	if (S->HasMode(mode::kTrace) && S->context)
	{
		List(S)->startTime = time;
	}
}

// MarkFrame and DrawFrame share the work by the draw_frame option: with it off only this one
// records, with it on only DrawFrame does, at the time its caller gives. Outside trace mode both
// do nothing.
void MarkFrame(State* S, bool begin)
{
	if (S->HasMode(mode::kTrace) && S->context && !S->HasOption(option::kDrawFrame))
	{
		RecordFrame(S, begin, S->clock());
	}
}

void DrawFrame(State* S, bool begin, uint64_t time)
{
	if (S->HasMode(mode::kTrace) && S->context && S->HasOption(option::kDrawFrame))
	{
		RecordFrame(S, begin, time);
	}
}

// Prepares the stored events, then writes them in a shape that depends on sink and options. The
// table form has "header" and "records". A text form is a bare array of events or, with the
// tracing option, an object with "traceEvents" and "metadata".
void WriteTraceReport(lua_State* L, State* S, ReportSink& sink)
{
	EventList* list = List(S);
	if (!list)
	{
		return;
	}
	Normalise(S);
	if (S->HasOption(option::kCompress))
	{
		Compress(S);
	}
	TraceWriter writer(L, S, sink);
	bool tracing = S->HasOption(option::kTracing);
	if (!sink.IsText())
	{
		sink.BeginObject(nullptr);
		sink.BeginObject("header");
		WriteTraceHeader(sink, *S, *list);
		sink.End();
	}
	if (tracing)
	{
		sink.BeginObject(sink.IsText() ? nullptr : "records");
		sink.BeginArray("traceEvents");
	}
	else
	{
		sink.BeginArray(sink.IsText() ? nullptr : "records");
	}
	writer.Header();
	writer.Events();
	sink.End();
	if (tracing)
	{
		writer.Metadata();
		sink.End();
	}
	// Closes the outer object that only the table form opened; every Begin above needs its End
	// under the same condition.
	if (!sink.IsText())
	{
		sink.End();
	}
}

const char* ErrorName(int code)
{
	// Valid codes run from 1 to 8, one above the array index. 0 and everything else outside that
	// range give "Unknown Error".
	if (code >= 1 && code <= static_cast<int>(std::size(kErrorNames)))
	{
		return kErrorNames[code - 1];
	}
	return "Unknown Error";
}
}
