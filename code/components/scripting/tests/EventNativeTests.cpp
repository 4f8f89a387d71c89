/*
 * Calls the event natives by name and checks who receives an event and how cancellation is
 * answered. Trigger finishes the whole delivery before it returns, passing through handlers the
 * tests connect to OnEventTriggered and the fixture's fake script, which reports the events it
 * receives. CANCEL_EVENT acts on the delivery in progress, and WAS_EVENT_CANCELED tells about the
 * one that finished last, so the order of these calls matters.
 */
#include "ScriptingTestSupport.h"

#include "ResourceEventComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using testing::ElementsAre;
using testing::SizeIs;

namespace ky::test
{
namespace
{
// Answers true when the event was not canceled.
bool Trigger(const std::string& name, const std::string& payload)
{
	auto call = CallNative("TRIGGER_EVENT_INTERNAL", {Slot(name.c_str()), Slot(payload.data()), payload.size()});
	EXPECT_EQ(call.numResults, 1);
	// Slot 0 carried the address of the name into the call, so only its low byte is read as the
	// answer.
	return (call.slots[0] & 0xFF) != 0;
}

bool WasCanceled()
{
	return (CallNative("WAS_EVENT_CANCELED").slots[0] & 0xFF) != 0;
}

class EventNativeTest : public testing::Test
{
protected:
	void SetUp() override
	{
		// Registers the same event twice, yet one trigger must produce one report.
		m_folder.Write("listener/main.fake", "register ping\nregister ping\n");
		m_manager = MakeManager();
		m_events = m_manager->GetComponent<ResourceEventManagerComponent>();
		m_listener = AddResource(m_manager.GetRef(), "listener", m_folder.Path() + "/listener",
		                         {{"server_script", "main.fake"}});
		ASSERT_TRUE(m_listener->Start());
		// Drops what starting the resource reported, so that tests count only their own events.
		Reports().clear();
	}

	ScratchFolder m_folder{"scripting-test"};
	fwRefContainer<ResourceManager> m_manager;
	fwRefContainer<ResourceEventManagerComponent> m_events;
	fwRefContainer<Resource> m_listener;
};

TEST_F(EventNativeTest, TriggerDeliversOnceToARegisteredScriptEvenIfRegisteredTwice)
{
	EXPECT_TRUE(Trigger("ping", "\x91\x01"));
	EXPECT_FALSE(WasCanceled());
	EXPECT_THAT(ReportsContaining(" event "), ElementsAre("listener event ping [1] from ''"));
}

TEST_F(EventNativeTest, EmptyPayloadIsPassedThrough)
{
	// Tells a handler that received an empty payload from one that was not called.
	std::string seen = "unset";
	m_events->OnEventTriggered.Connect([&](const std::string&, const std::string& payload, const std::string&, bool*) {
		seen = payload;
		return true;
	});
	Trigger("ping", "");
	EXPECT_EQ(seen, "");
}

TEST_F(EventNativeTest, CancelDuringDeliveryMakesTriggerAnswerFalse)
{
	m_events->OnEventTriggered.Connect([](const std::string& name, const std::string&, const std::string&, bool*) {
		if (name == "cancel-me")
		{
			CallNative("CANCEL_EVENT");
		}
		return true;
	});
	EXPECT_FALSE(Trigger("cancel-me", "\x90"));
	EXPECT_TRUE(WasCanceled());
	// An event nobody cancels must also reset the answer left by the previous one.
	EXPECT_TRUE(Trigger("keep-me", "\x90"));
	EXPECT_FALSE(WasCanceled());
}

TEST_F(EventNativeTest, InnerCancelAffectsOnlyTheInnerEvent)
{
	// Starts as true, so false can only come from the nested Trigger.
	bool inner = true;
	m_events->OnEventTriggered.Connect([&](const std::string& name, const std::string&, const std::string&, bool*) {
		if (name == "outer")
		{
			inner = Trigger("inner", "\x90");
		}
		else if (name == "inner")
		{
			CallNative("CANCEL_EVENT");
		}
		return true;
	});
	EXPECT_TRUE(Trigger("outer", "\x90"));
	EXPECT_FALSE(inner);
	// The outer event finished last, so its result replaces that of the canceled inner one.
	EXPECT_FALSE(WasCanceled());
}

TEST_F(EventNativeTest, CancelOutsideADeliveryChangesNothing)
{
	m_events->OnEventTriggered.Connect([](const std::string&, const std::string&, const std::string&, bool*) {
		CallNative("CANCEL_EVENT");
		return true;
	});
	Trigger("x", "\x90");
	ASSERT_TRUE(WasCanceled());
	// No delivery is running now, so the earlier answer must stand.
	CallNative("CANCEL_EVENT");
	EXPECT_TRUE(WasCanceled());
}

TEST_F(EventNativeTest, NullPayloadFailsWithItsIndexBeforeTheName)
{
	try
	{
		// All three arguments are null; the error names index 1, so the payload is checked before
		// the name at index 0.
		CallNative("TRIGGER_EVENT_INTERNAL", {0, 0, 0});
		FAIL() << "a null payload must fail";
	}
	catch (const std::runtime_error& error)
	{
		EXPECT_STREQ(error.what(), "Argument at index 1 was null.");
	}
}

TEST_F(EventNativeTest, RegisteringOutsideAnyScriptDoesNothing)
{
	// Without a current script even a null name is ignored rather than refused.
	CallNative("REGISTER_RESOURCE_AS_EVENT_HANDLER", {0});
	const std::string name = "pong";
	CallNative("REGISTER_RESOURCE_AS_EVENT_HANDLER", {Slot(name.c_str())});
	Trigger("pong", "\x90");
	EXPECT_THAT(ReportsContaining(" event "), SizeIs(0));
}

TEST(EventNativeBinding, FirstCallWithoutACurrentManagerFailsAndIsTriedAgain)
{
	std::string error;
	// A fresh thread has no current resource manager, whatever this one has. Joining before error
	// is read keeps the two threads apart.
	std::thread([&] {
		try
		{
			CallNative("WAS_EVENT_CANCELED");
		}
		catch (const std::runtime_error& thrown)
		{
			error = thrown.what();
		}
	}).join();
	EXPECT_EQ(error, "No current resource manager.");

	// Makes a manager current on this thread; the failure above must not have been remembered.
	auto manager = MakeManager();
	EXPECT_NO_THROW(CallNative("WAS_EVENT_CANCELED"));
}
}
}
