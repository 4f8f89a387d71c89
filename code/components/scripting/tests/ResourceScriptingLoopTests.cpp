// The whole loop on a real resource start, with the fake runtimes of the
// fixture library: the host creates the runtimes, loads the manifest's
// script files in order, delivers events only once the resource registered
// for them, carries function references through msgpack, delivers bookmarks
// grouped and in order, and destroys each runtime once on stop.

#include "ScriptingTestSupport.h"

#include "BookmarkClock.h"
#include "ResourceCallbackComponent.h"
#include "ResourceEventComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <thread>

using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::SizeIs;

namespace ky::test
{
namespace
{
// Builds an argument list as scripts send it: one msgpack array with a string per value. Two
// values "a" and "b" become five bytes, an array header and two one-letter strings. The length is
// passed on explicitly because packed data may contain zero bytes.
std::string Pack(const std::vector<std::string>& values)
{
	msgpack::sbuffer buffer;
	msgpack::pack(buffer, values);
	return std::string(buffer.data(), buffer.size());
}

// zeta.fake asks for its bookmarks this far ahead.
constexpr int64_t kBookmarkDelayMicros = 30000;

// Every bookmark was scheduled before Start returned at `started`, so from
// this point on all of them are due.
void WaitUntilAllBookmarksAreDue(int64_t started)
{
	int64_t due = started + kBookmarkDelayMicros;
	int64_t now = BookmarkClockMicros();
	if (now < due)
	{
		// With a start at 1000000 and a clock reading of 1012000, the deadline is 1030000 and the
		// sleep lasts 19000 microseconds. The extra millisecond makes the thread wake past the
		// deadline instead of right on it.
		std::this_thread::sleep_for(std::chrono::microseconds(due - now + 1000));
	}
}

class ResourceScriptingLoop : public testing::Test
{
protected:
	void SetUp() override
	{
		m_folder.Write("shared.fake", "report shared loaded\n");
		// The three delays of 30 milliseconds must match kBookmarkDelayMicros, or the waits in
		// these tests end at the wrong time. The 7 is the reference index that the reference test
		// looks for.
		m_folder.Write("zeta.fake", "report zeta loaded\nregister ping\nref 7\n"
		                            "bookmark 1 30\nbookmark 2 30\nbookmark 3 30\n");
		m_folder.Write("alpha.fake", "report alpha loaded\n");
		m_manager = MakeManager();
		// The shared script stands last in the table but is expected to load first, so the order
		// test can tell sorting by kind from plain table order.
		m_resource = AddResource(m_manager.GetRef(), "loop", m_folder.Path(),
		                         {{"server_script", "zeta.fake"},
		                          {"server_script", "alpha.fake"},
		                          {"shared_script", "shared.fake"}});
		m_events = m_manager->GetComponent<ResourceEventManagerComponent>();
		Reports().clear();
	}

	ScratchFolder m_folder{"scripting-test"};
	fwRefContainer<ResourceManager> m_manager;
	fwRefContainer<Resource> m_resource;
	fwRefContainer<ResourceEventManagerComponent> m_events;
};

TEST_F(ResourceScriptingLoop, LoadsSharedThenServerScriptsInManifestOrder)
{
	ASSERT_TRUE(m_resource->Start());
	EXPECT_THAT(ReportsContaining(" load "),
	            ElementsAre("loop load shared.fake", "loop load zeta.fake", "loop load alpha.fake"));
	// Three files are loaded, yet one runtime serves them all.
	EXPECT_THAT(ReportsContaining("loop create"), SizeIs(1));
}

TEST_F(ResourceScriptingLoop, DeliversEventsOnlyOnceTheResourceRegisteredForThem)
{
	// Sent before the start, so nobody can have registered yet. Its absence from the reports below
	// also shows that events are not kept for a later listener.
	m_events->TriggerEvent("ping", Pack({"early"}));
	ASSERT_TRUE(m_resource->Start());
	m_events->TriggerEvent("ping", Pack({"hello"}), "internal-net:1");
	m_events->TriggerEvent("unregistered", Pack({"nobody"}));

	EXPECT_THAT(ReportsContaining(" event "), ElementsAre(R"(loop event ping ["hello"] from 'internal-net:1')"));
}

TEST_F(ResourceScriptingLoop, DeliversDueBookmarksGroupedAndInOrder)
{
	// Read before the start so that it is earlier than the scheduling of any bookmark. If less
	// than the delay has passed since then, none can have been due during the tick, and the check
	// for an early delivery is valid. On a slow machine the condition fails and the check is
	// skipped instead of failing by chance.
	int64_t beforeStart = BookmarkClockMicros();
	ASSERT_TRUE(m_resource->Start());
	int64_t started = BookmarkClockMicros();
	m_manager->Tick();
	if (BookmarkClockMicros() - beforeStart < kBookmarkDelayMicros)
	{
		EXPECT_THAT(ReportsContaining("bookmarks"), IsEmpty()) << "delivered before the deadline";
	}

	WaitUntilAllBookmarksAreDue(started);
	m_manager->Tick();
	// The second tick after the deadline would deliver the bookmarks again if the first had not
	// used them up.
	m_manager->Tick();
	EXPECT_THAT(ReportsContaining("bookmarks"), ElementsAre("loop bookmarks 1 2 3"));
	// The manager has ticked three times by now, yet exactly one report that mentions a tick is
	// expected.
	EXPECT_THAT(ReportsContaining("tick"), SizeIs(1));
}

TEST_F(ResourceScriptingLoop, CallsAScriptReferenceWithMsgpackArgumentsAndResult)
{
	ASSERT_TRUE(m_resource->Start());
	auto refs = ReportsContaining(" ref ");
	ASSERT_THAT(refs, SizeIs(1));
	// The reference is the last word of the report, so everything after the final space is taken.
	// Its form is resource name, instance number and the index 7 from zeta.fake. The instance
	// number differs between runs, which is why only its digits are matched.
	std::string reference = refs[0].substr(refs[0].rfind(' ') + 1);
	EXPECT_THAT(reference, testing::MatchesRegex("loop:[0-9]+:7"));

	std::string result = m_manager->CallReference(reference, Pack({"a", "b"}));
	auto handle = msgpack::unpack(result.data(), result.size());
	std::ostringstream text;
	text << handle.get();
	// msgpack prints the unpacked object much like JSON. The index comes first, followed by the
	// two arguments in their order, so the test sees both that the right function ran and what it
	// was given.
	EXPECT_EQ(text.str(), R"([7,"a","b"])");
}

TEST_F(ResourceScriptingLoop, ScriptCallsANativeCallbackItReceivedInAnEvent)
{
	ASSERT_TRUE(m_resource->Start());
	std::vector<std::string> received;
	auto callbacks = m_manager->GetComponent<ResourceCallbackComponent>();
	// The callback writes into a local variable through a captured reference, so it has to run
	// before the test ends. The check straight after TriggerEvent relies on the call having
	// happened inside it.
	std::string reference = callbacks->CreateCallback([&](const msgpack::object_handle& arguments) {
		received = arguments.get().as<std::vector<std::string>>();
	});

	m_events->TriggerEvent("ping", Pack({reference}));

	EXPECT_THAT(received, ElementsAre("from", "loop"));
	EXPECT_THAT(ReportsContaining("called"), ElementsAre("loop called " + reference + " -> 0 []"));
}

TEST_F(ResourceScriptingLoop, StopDestroysEachRuntimeOnceAndRestartMakesFreshOnes)
{
	ASSERT_TRUE(m_resource->Start());
	// Read after Start returned, so waiting from here covers every bookmark of the stopped
	// runtime. Without the wait, the missing delivery could simply mean that none was due yet.
	int64_t started = BookmarkClockMicros();
	ASSERT_TRUE(m_resource->Stop());
	EXPECT_THAT(ReportsContaining("loop destroy"), ElementsAre("loop destroy"));
	EXPECT_THAT(ReportsContaining("loop released"), ElementsAre("loop released"));

	// Events and bookmarks of the stopped runtime go nowhere.
	m_events->TriggerEvent("ping", Pack({"late"}));
	WaitUntilAllBookmarksAreDue(started);
	m_manager->Tick();
	EXPECT_THAT(ReportsContaining(" event "), IsEmpty());
	EXPECT_THAT(ReportsContaining("bookmarks"), IsEmpty());

	// Without this the create report of the first run would still be there and the count below
	// would be two.
	Reports().clear();
	ASSERT_TRUE(m_resource->Start());
	EXPECT_THAT(ReportsContaining("loop create"), SizeIs(1));
	m_events->TriggerEvent("ping", Pack({"again"}));
	// The new runtime loads zeta.fake again and so registers again. A second report here would
	// mean that the registration of the first run had survived the stop.
	EXPECT_THAT(ReportsContaining(" event "), SizeIs(1));
}

TEST_F(ResourceScriptingLoop, RuntimeClassesThatHandleNoFileAreCreatedAskedAndReleased)
{
	ASSERT_TRUE(m_resource->Start());
	// None of the three files is claimed by this runtime, so no load report may stand between the
	// two.
	EXPECT_THAT(ReportsContaining("picky"), ElementsAre("picky created", "picky released"));
}
}
}
