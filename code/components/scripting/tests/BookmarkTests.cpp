// Bookmarks through a host's bookmark slots, with runtimes made here so that
// the tests see every TickBookmarks call.

#include "ScriptingTestSupport.h"

#include "BookmarkClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace ky::test
{
namespace
{
// One TickBookmarks call as it arrived. Comparing whole vectors of these checks how bookmarks were
// grouped into calls and in what order, not only which ones came.
struct Delivery
{
	std::string runtime;
	std::vector<uint64_t> bookmarks;

	bool operator==(const Delivery&) const = default;
};

// Shared by all runtimes, so the order of calls between them shows. It outlives a test, which is
// why SetUp clears it.
std::vector<Delivery> g_deliveries;

class RecordingRuntime : public OMClass<RecordingRuntime, IScriptTickRuntimeWithBookmarks>
{
public:
	explicit RecordingRuntime(std::string name) : m_name(std::move(name)) {}

	result_t TickBookmarks(const uint64_t* bookmarks, int32_t count) override
	{
		// Recorded before onTick runs, so the log already holds this call when the callback
		// changes bookmarks.
		g_deliveries.push_back({m_name, std::vector<uint64_t>(bookmarks, bookmarks + count)});
		if (onTick)
		{
			onTick();
		}
		return KY_S_OK;
	}

	std::function<void()> onTick;

private:
	std::string m_name;
};

class BookmarkTest : public testing::Test
{
protected:
	void SetUp() override
	{
		g_deliveries.clear();
		m_folder.Write("host/main.fake", "");
		m_manager = MakeManager();
		m_resource = AddResource(m_manager.GetRef(), "host", m_folder.Path() + "/host", {{"server_script", "main.fake"}});
		ASSERT_TRUE(m_resource->Start());
		ASSERT_EQ(GetScriptHost(m_resource.GetRef()).As(&m_bookmarks), KY_S_OK);
	}

	// Registers the runtime before handing it out, since scheduling for an unregistered one ends
	// the process. The order of MakeRuntime calls is the registration order the tests rely on.
	OMPtr<RecordingRuntime> MakeRuntime(const std::string& name)
	{
		OMPtr<RecordingRuntime> runtime(new RecordingRuntime(name));
		m_bookmarks->CreateBookmarks(runtime.GetRef());
		m_made.push_back(runtime);
		return runtime;
	}

	void TearDown() override
	{
		// Covers runtimes whose bookmarks a test has already removed, so RemoveBookmarks must
		// accept a second call. If SetUp fails early the list is empty and m_bookmarks is not
		// touched.
		for (auto& runtime : m_made)
		{
			m_bookmarks->RemoveBookmarks(runtime.GetRef());
		}
	}

	ScratchFolder m_folder{"scripting-test"};
	fwRefContainer<ResourceManager> m_manager;
	fwRefContainer<Resource> m_resource;
	OMPtr<IScriptHostWithBookmarks> m_bookmarks;
	std::vector<OMPtr<RecordingRuntime>> m_made;
};

TEST_F(BookmarkTest, RelativeDeadlineIsNotDeliveredEarly)
{
	auto runtime = MakeRuntime("a");
	// Read before scheduling, so the measured wait can't come out shorter than the real one.
	int64_t scheduled = BookmarkClockMicros();
	// A negative deadline is a delay in milliseconds: -50 is the 50000 microseconds compared
	// below.
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 9, -50);
	while (g_deliveries.empty())
	{
		ASSERT_LT(BookmarkClockMicros() - scheduled, 5000000) << "never delivered";
		m_manager->Tick();
		EXPECT_TRUE(g_deliveries.empty() || BookmarkClockMicros() - scheduled >= 50000) << "delivered early";
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_EQ(g_deliveries, (std::vector<Delivery>{{"a", {9}}}));
}

TEST_F(BookmarkTest, DueBookmarksArriveOneCallPerRuntimeInRegistrationOrder)
{
	auto first = MakeRuntime("first");
	auto second = MakeRuntime("second");
	// A positive deadline is an absolute time in microseconds, so one microsecond ago is already
	// due.
	int64_t past = BookmarkClockMicros() - 1;
	m_bookmarks->ScheduleBookmark(second.GetRef(), 20, past);
	m_bookmarks->ScheduleBookmark(first.GetRef(), 10, past);
	m_bookmarks->ScheduleBookmark(second.GetRef(), 21, past);
	m_bookmarks->ScheduleBookmark(first.GetRef(), 11, past);
	m_bookmarks->ScheduleBookmark(first.GetRef(), 12, past);
	// A minute ahead, so 99 must stay out of the batch its own runtime receives.
	m_bookmarks->ScheduleBookmark(first.GetRef(), 99, BookmarkClockMicros() + 60000000);

	m_manager->Tick();
	EXPECT_EQ(g_deliveries, (std::vector<Delivery>{{"first", {10, 11, 12}}, {"second", {20, 21}}}));
}

TEST_F(BookmarkTest, DueBookmarksArriveInTheOrderTheyFellDueTiesInSchedulingOrder)
{
	auto runtime = MakeRuntime("a");
	// Measured from now, 1 falls due at 50 ms, 2 and 3 at 20 ms, 4 at once, 5 at about 40 ms and 6
	// at about 5 ms, which gives 4, 6, 2, 3, 5, 1.
	int64_t soon = BookmarkClockMicros() + 20000;
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 1, soon + 30000);
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 2, soon);
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 3, soon);
	// Due at the next run: due from the moment it was scheduled.
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 4, 0);
	// 40 ms after 5 ms: both due by the time of the run.
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 5, -40);
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 6, -5);
	// Waits about 60 ms without ticking, so that all six are due and arrive in a single call.
	while (BookmarkClockMicros() <= soon + 40000)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}

	m_manager->Tick();
	EXPECT_EQ(g_deliveries, (std::vector<Delivery>{{"a", {4, 6, 2, 3, 5, 1}}}));
}

TEST_F(BookmarkTest, BookmarkScheduledWhileDeliveringWaitsForTheNextRun)
{
	auto runtime = MakeRuntime("a");
	runtime->onTick = [&] {
		runtime->onTick = nullptr;
		m_bookmarks->ScheduleBookmark(runtime.GetRef(), 2, 0);
	};
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 1, 0);

	// Bookmark 2 is due the moment the callback schedules it, yet this run must not pick it up.
	m_manager->Tick();
	EXPECT_EQ(g_deliveries, (std::vector<Delivery>{{"a", {1}}}));
	m_manager->Tick();
	EXPECT_EQ(g_deliveries, (std::vector<Delivery>{{"a", {1}}, {"a", {2}}}));
}

TEST_F(BookmarkTest, RemovingAnotherRuntimesBookmarksDuringDeliveryIsSafe)
{
	auto first = MakeRuntime("first");
	auto second = MakeRuntime("second");
	auto third = MakeRuntime("third");
	// first is served before second, so second's two bookmarks are already due when they are
	// removed; third must still get its own.
	first->onTick = [&] { m_bookmarks->RemoveBookmarks(second.GetRef()); };
	for (auto* runtime : {first.GetRef(), second.GetRef(), third.GetRef()})
	{
		m_bookmarks->ScheduleBookmark(runtime, 1, 0);
		m_bookmarks->ScheduleBookmark(runtime, 2, 0);
	}

	m_manager->Tick();
	EXPECT_EQ(g_deliveries, (std::vector<Delivery>{{"first", {1, 2}}, {"third", {1, 2}}}));
}

TEST_F(BookmarkTest, BookmarkOfAStoppedResourceIsDroppedUndelivered)
{
	auto runtime = MakeRuntime("a");
	m_bookmarks->ScheduleBookmark(runtime.GetRef(), 1, 0);
	ASSERT_TRUE(m_resource->Stop());
	m_manager->Tick();
	// Running again shows that the stop discarded the bookmark and did not merely hold it back.
	ASSERT_TRUE(m_resource->Start());
	m_manager->Tick();
	EXPECT_TRUE(g_deliveries.empty());
}

TEST_F(BookmarkTest, SchedulingForARuntimeThatNeverCreatedItsBookmarksIsFatal)
{
	OMPtr<RecordingRuntime> stranger(new RecordingRuntime("stranger"));
	// The call runs in a child process, which must exit with code 1 and print text matching this
	// pattern; the parentheses are escaped because it is a regular expression.
	EXPECT_EXIT(m_bookmarks->ScheduleBookmark(stranger.GetRef(), 1, 0), testing::ExitedWithCode(1),
	            "refIt != bookmarkRefs.resourceInsertionIterators.end\\(\\)");
}
}
}
