// Which runtimes a resource gets, and what a start does when scripts fail
// or there are none.

#include "ScriptingTestSupport.h"

#include "ResourceEventComponent.h"
#include "ResourceScriptingComponent.h"
#include "console/Console.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <mutex>

using testing::ElementsAre;
using testing::HasSubstr;

namespace ky::test
{
namespace
{
// Held while the listener appends and while a test reads, so a print from another thread cannot
// change the string in the middle of a search.
std::mutex g_printedMutex;
std::string g_printed;

class ResourceScriptingComponentTest : public testing::Test
{
protected:
	// The listener is added once for the suite. Added for each test, it would append every printed
	// line several times over. The collected text is not emptied between tests, so a test has to
	// search it for its own message.
	static void SetUpTestSuite()
	{
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			std::lock_guard lock(g_printedMutex);
			g_printed += std::string(channel) + ": " + text;
		});
	}

	void SetUp() override
	{
		m_manager = MakeManager();
		Reports().clear();
	}

	fwRefContainer<Resource> Add(const std::string& name, Manifest manifest)
	{
		return AddResource(m_manager.GetRef(), name, m_folder.Path(), std::move(manifest));
	}

	ScratchFolder m_folder{"scripting-test"};
	fwRefContainer<ResourceManager> m_manager;
};

TEST_F(ResourceScriptingComponentTest, ResourceWithoutScriptsGetsNoHostAndSeesNoEvents)
{
	auto resource = Add("quiet", {});
	ASSERT_TRUE(resource->Start());
	EXPECT_FALSE(resource->GetComponent<ResourceScriptingComponent>()->GetScriptHost());

	bool reached = false;
	auto events = resource->GetComponent<ResourceEventComponent>();
	events->OnResourceEvent.Connect([&](const std::string&, const std::string&, const std::string&, bool*) {
		reached = true;
		return true;
	});
	// The payload is the msgpack encoding of an empty array, the single byte 0x90. The handler
	// above sits on the resource's own event, so the flag staying false shows that the trigger
	// never got as far as this resource.
	m_manager->GetComponent<ResourceEventManagerComponent>()->TriggerEvent("any", "\x90", "", events.GetRef());
	EXPECT_FALSE(reached);
}

TEST_F(ResourceScriptingComponentTest, EveryRuntimeThatClaimsAFileLoadsIt)
{
	m_folder.Write("both.fake", "report both\n");
	auto resource = Add("claimed", {{"server_script", "both.fake"}});
	ASSERT_TRUE(resource->Start());
	EXPECT_THAT(ReportsContaining("load"), ElementsAre("claimed load both.fake", "picky load both.fake"));
}

TEST_F(ResourceScriptingComponentTest, ScriptThatFailsToLoadIsReportedAndTheResourceStillStarts)
{
	m_folder.Write("broken.fake", "fail\n");
	m_folder.Write("fine.fake", "report fine\n");
	// The broken script comes first, so the reports of the second one prove that a failed load
	// does not end the loading.
	auto resource = Add("partial", {{"server_script", "broken.fake"}, {"server_script", "fine.fake"}});
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(resource->GetState(), ResourceState::Started);
	EXPECT_THAT(ReportsContaining("fine"), ElementsAre("partial load fine.fake", "partial fine"));
	// Taken only after Start has returned. The listener locks the same non-recursive mutex, so a
	// print made on this thread while it is held would never finish.
	std::lock_guard lock(g_printedMutex);
	EXPECT_THAT(g_printed, HasSubstr("scripting: Failed to load script broken.fake.\n"));
}
}
}
