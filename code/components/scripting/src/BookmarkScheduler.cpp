/*
 * Each manager tick walks one shared list, collects a runtime's due bookmarks and hands them over
 * in a batch when the walk meets a due entry of another runtime, or at the end. A runtime must
 * call CreateBookmarks before ScheduleBookmark. Scripts run in the middle of the walk and may
 * schedule or remove bookmarks, so generations and a movable walk position keep it valid.
 */
#include "BookmarkScheduler.h"

#include "BookmarkClock.h"
#include "Error.h"
#include "InitFunction.h"
#include "Resource.h"
#include "ResourceManager.h"

#include <algorithm>
#include <limits>

namespace ky
{
BookmarkScheduler& BookmarkScheduler::Get()
{
	static BookmarkScheduler scheduler;
	return scheduler;
}

result_t BookmarkScheduler::CreateBookmarks(IScriptTickRuntimeWithBookmarks* runtime)
{
	// The null resource makes Run skip the anchor. List iterators survive other insertions and
	// erasures, so the stored one stays usable until RemoveBookmarks.
	auto anchor = m_entries.insert(m_entries.end(), Entry{nullptr, 0, runtime, 0, 0});
	m_anchors.emplace(runtime, anchor);
	return KY_S_OK;
}

result_t BookmarkScheduler::ScheduleBookmark(Resource* resource, IScriptTickRuntimeWithBookmarks* runtime,
                                             uint64_t bookmark, int64_t deadline)
{
	if (deadline < 0)
	{
		// Negating the smallest int64 would overflow, so it becomes the largest delay.
		int64_t delayMs = deadline == std::numeric_limits<int64_t>::min() ? std::numeric_limits<int64_t>::max()
		                                                                  : -deadline;
		int64_t now = BookmarkClockMicros();
		// Tested before multiplying, so a huge delay saturates instead of overflowing. With now at
		// 1000000, a deadline of -5 becomes 1005000.
		deadline = delayMs > (std::numeric_limits<int64_t>::max() - now) / 1000 ? std::numeric_limits<int64_t>::max()
		                                                                       : now + delayMs * 1000;
	}
	else
	{
		// A deadline already past (0 asks for the next run) is due from now
		// on, so it sorts among the others by when it was scheduled.
		deadline = std::max(deadline, BookmarkClockMicros());
	}

	auto refIt = m_anchors.find(runtime);
	if (refIt == m_anchors.end())
	{
		// A runtime that never created its bookmarks is a broken runtime.
		ReportAssertionFailure("refIt != bookmarkRefs.resourceInsertionIterators.end()", __FILE__, __LINE__);
	}
	// One above the running walk's generation, so a bookmark rescheduled with deadline 0 from its
	// own tick cannot keep that walk going forever.
	uint64_t generation = m_running ? m_generation + 1 : m_generation;
	m_entries.insert(refIt->second, Entry{resource, deadline, runtime, bookmark, generation});
	return KY_S_OK;
}

result_t BookmarkScheduler::RemoveBookmarks(IScriptTickRuntimeWithBookmarks* runtime)
{
	for (auto it = m_entries.begin(); it != m_entries.end();)
	{
		if (it->runtime != runtime)
		{
			++it;
			continue;
		}
		// Compared before the erase, which invalidates m_walk if it stands on this entry.
		bool walkHere = m_running && it == m_walk;
		it = m_entries.erase(it);
		if (walkHere)
		{
			m_walk = it;
			m_walkMoved = true;
		}
	}
	m_anchors.erase(runtime);
	return KY_S_OK;
}

void BookmarkScheduler::Flush()
{
	if (m_due.empty())
	{
		return;
	}
	// The walk gathered them in scheduling order; the stable sort keeps that
	// order among bookmarks due at the same moment.
	std::stable_sort(m_due.begin(), m_due.end(),
	                 [](const DueBookmark& a, const DueBookmark& b) { return a.deadline < b.deadline; });
	m_dueBookmarks.clear();
	for (const DueBookmark& due : m_due)
	{
		m_dueBookmarks.push_back(due.bookmark);
	}
	// Emptied before the scripts run; the walk then gathers the next runtime's batch afresh.
	m_due.clear();
	auto* runtime = m_currentRuntime;
	auto& bookmarks = m_dueBookmarks;
	m_currentResource->Tick([runtime, &bookmarks] {
		runtime->TickBookmarks(bookmarks.data(), static_cast<int32_t>(bookmarks.size()));
	});
}

void BookmarkScheduler::Run()
{
	m_running = true;
	int64_t now = BookmarkClockMicros();
	uint64_t generation = m_generation;
	m_due.clear();
	m_currentRuntime = nullptr;
	m_currentResource = nullptr;

	for (m_walk = m_entries.begin(); m_walk != m_entries.end();)
	{
		Entry& entry = *m_walk;
		if (!entry.resource || entry.deadline > now || entry.generation > generation)
		{
			++m_walk;
			continue;
		}

		if (entry.runtime != m_currentRuntime)
		{
			m_walkMoved = false;
			Flush();
			// The entry reference now dangles, so the loop looks at the new position from the
			// start.
			if (m_walkMoved)
			{
				m_currentRuntime = nullptr;
				m_currentResource = nullptr;
				continue;
			}
			m_currentRuntime = entry.runtime;
			m_currentResource = entry.resource;
		}

		m_due.push_back({entry.deadline, entry.bookmark});
		// Erased before delivery, so a bookmark fires once.
		m_walk = m_entries.erase(m_walk);
	}

	m_walk = m_entries.end();
	Flush();
	m_running = false;
	// Makes the entries scheduled during this run eligible for the next.
	m_generation = generation + 1;
}

static InitFunction initFunction([] {
	ResourceManager::OnInitializeInstance.Connect([](ResourceManager* manager) {
		manager->OnTick.Connect([] {
			BookmarkScheduler::Get().Run();
			return true;
		});
		return true;
	});
});
}
