#pragma once

// Bookmarks: a runtime asks to be woken at a deadline with a 64-bit number
// that means something only to it, and gets all of its due numbers back in
// one TickBookmarks call, inside its resource's tick.
//
// The list holds one group per runtime, in the order the runtimes
// registered: the runtime's scheduled bookmarks in scheduling order, then
// its anchor (an entry without a resource). Each new bookmark goes right
// before its runtime's anchor. No entry holds a reference: a runtime removes
// its bookmarks before it goes away. A runtime gets its due bookmarks in the
// order they fell due, those due at the same moment in scheduling order, so
// a timer of 5 ms made after one of 40 ms runs first.
//
// Owner: the thread that ticks the resource manager and runs scripts; no
// lock.

#include "ScriptInterfaces.h"

#include <cstdint>
#include <list>
#include <unordered_map>
#include <vector>

namespace ky
{
class Resource;

class BookmarkScheduler
{
public:
	static BookmarkScheduler& Get();

	result_t CreateBookmarks(IScriptTickRuntimeWithBookmarks* runtime);
	// A negative deadline is -milliseconds from now.
	result_t ScheduleBookmark(Resource* resource, IScriptTickRuntimeWithBookmarks* runtime, uint64_t bookmark,
	                          int64_t deadline);
	result_t RemoveBookmarks(IScriptTickRuntimeWithBookmarks* runtime);

	// Delivers every bookmark due at the clock's current time.
	void Run();

private:
	struct Entry
	{
		Resource* resource;
		int64_t deadline;
		IScriptTickRuntimeWithBookmarks* runtime;
		uint64_t bookmark;
		// Entries scheduled while a run delivers wait for a later run.
		uint64_t generation;
	};

	using EntryList = std::list<Entry>;

	void Flush();

	EntryList m_entries;
	std::unordered_map<IScriptTickRuntimeWithBookmarks*, EntryList::iterator> m_anchors;
	uint64_t m_generation = 0;

	// The delivering run's state; m_walk is moved on when RemoveBookmarks
	// takes away the entry it stands on.
	bool m_running = false;
	EntryList::iterator m_walk;
	bool m_walkMoved = false;
	struct DueBookmark
	{
		int64_t deadline;
		uint64_t bookmark;
	};
	std::vector<DueBookmark> m_due;
	// The due bookmarks of one flush as the runtime receives them, in order.
	std::vector<uint64_t> m_dueBookmarks;
	IScriptTickRuntimeWithBookmarks* m_currentRuntime = nullptr;
	Resource* m_currentResource = nullptr;
};
}
