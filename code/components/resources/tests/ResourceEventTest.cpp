// Resource events: delivery by registration or target, cancellation, the
// queue drained by the manager's tick, and the lifecycle events around
// start and stop.

#include "ResourceEventComponent.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace ky;
using namespace ky::test;

namespace
{
struct EventWorld
{
	fwRefContainer<ResourceManager> manager = MakeManager();
	ResourceEventManagerComponent* events = manager->GetComponent<ResourceEventManagerComponent>().GetRef();
	std::vector<std::string> log;

	// A resource whose handler logs "resource:event".
	fwRefContainer<Resource> Add(const std::string& name, std::vector<std::string> handled = {})
	{
		auto resource = manager->CreateResource(name, {});
		for (const std::string& event : handled)
		{
			events->AddResourceHandledEvent(name, event);
		}
		Listen(resource.GetRef());
		return resource;
	}

	void Listen(Resource* resource)
	{
		resource->GetComponent<ResourceEventComponent>()->OnResourceEvent.Connect(
		    [this, resource](const std::string& name, const std::string&, const std::string&, bool*) {
			    log.push_back(resource->GetName() + ":" + name);
			    return true;
		    });
	}
};
}

TEST(ResourceEvents, LifecycleEventsFollowTheHookOrder)
{
	EventWorld world;
	auto watcher = world.Add("watcher", {"*"});
	auto subject = world.manager->CreateResource("subject", {});
	subject->OnStart.Connect([&] { world.log.push_back("start work"); return true; }, 50);
	subject->OnStop.Connect([&] { world.log.push_back("stop work"); return true; }, -50);

	ASSERT_TRUE(subject->Start());
	world.manager->Tick();
	ASSERT_TRUE(subject->Stop());
	world.manager->Tick();

	EXPECT_EQ(world.log, (std::vector<std::string>{"watcher:onResourceStarting", "start work",
	                                               "watcher:onResourceStart", "watcher:onServerResourceStart",
	                                               "watcher:onResourceStop", "stop work",
	                                               "watcher:onServerResourceStop"}));
}

TEST(ResourceEvents, LifecyclePayloadIsTheNameInAOneElementArray)
{
	EventWorld world;
	auto watcher = world.manager->CreateResource("watcher", {});
	world.events->AddResourceHandledEvent("watcher", "onResourceStart");
	std::vector<std::string> payloads;
	watcher->GetComponent<ResourceEventComponent>()->OnResourceEvent.Connect(
	    [&](const std::string& name, const std::string& payload, const std::string& source, bool*) {
		    EXPECT_EQ(source, "");
		    payloads.push_back(payload);
		    return true;
	    });

	ASSERT_TRUE(world.manager->CreateResource("abc", {})->Start());
	const std::string name40(40, 'n');
	ASSERT_TRUE(world.manager->CreateResource(name40, {})->Start());

	ASSERT_EQ(payloads.size(), 2u);
	EXPECT_EQ(payloads[0], std::string("\x91\xA3" "abc", 5));
	EXPECT_EQ(payloads[1], std::string("\x91\xD9\x28", 3) + name40);
}

TEST(ResourceEvents, CancelledStartingEventFailsTheStartAndRaisesNothingElse)
{
	EventWorld world;
	auto guard = world.Add("guard", {"onResourceStarting", "onResourceStart", "onServerResourceStart"});
	guard->GetComponent<ResourceEventComponent>()->OnResourceEvent.Connect(
	    [&](const std::string& name, const std::string&, const std::string&, bool* canceled) {
		    if (name == "onResourceStarting")
		    {
			    *canceled = true;
		    }
		    return true;
	    });

	auto subject = world.manager->CreateResource("subject", {});
	EXPECT_FALSE(subject->Start());
	world.manager->Tick();
	EXPECT_EQ(subject->GetState(), ResourceState::Stopped);
	EXPECT_EQ(world.log, (std::vector<std::string>{"guard:onResourceStarting"}));
	EXPECT_TRUE(world.events->WasLastEventCanceled());
}

TEST(ResourceEvents, StartHookFailingBetweenTheEventsLeavesTheQueuedOneOnly)
{
	EventWorld world;
	auto watcher = world.Add("watcher", {"onResourceStart", "onServerResourceStart"});
	auto subject = world.manager->CreateResource("subject", {});
	subject->OnStart.Connect([] { return false; }, 500);

	EXPECT_FALSE(subject->Start());
	world.manager->Tick();
	EXPECT_EQ(world.log, (std::vector<std::string>{"watcher:onServerResourceStart"}));
}

TEST(ResourceEvents, StoppedResourceHearsNothingUntilItsHandlersReconnect)
{
	EventWorld world;
	auto subject = world.Add("subject", {"ping"});
	auto* component = subject->GetComponent<ResourceEventComponent>().GetRef();
	ASSERT_TRUE(subject->Start());
	ASSERT_TRUE(subject->Stop());
	world.log.clear();

	world.events->TriggerEvent("ping", "", "", nullptr);
	world.events->TriggerEvent("ping", "", "", component);
	EXPECT_TRUE(world.log.empty());

	ASSERT_TRUE(subject->Start());
	world.Listen(subject.GetRef());
	world.events->TriggerEvent("ping", "", "", nullptr);
	EXPECT_EQ(world.log, (std::vector<std::string>{"subject:ping"}));
}

TEST(ResourceEvents, DeliveryFollowsRegistrationTargetAndNuiRules)
{
	struct Case
	{
		const char* name;
		std::vector<std::string> registrations;
		std::string event;
		bool targeted;
		size_t deliveries;
	};
	const std::vector<Case> cases = {
	    {"registered twice, delivered once", {"x", "x"}, "x", false, 1},
	    {"star and name, delivered twice", {"*", "x"}, "x", false, 2},
	    {"unregistered", {"y"}, "x", false, 0},
	    {"target needs no registration", {}, "x", true, 1},
	    {"nui prefix reaches no resource", {"*", "__kez_nui:x"}, "__kez_nui:x", false, 0},
	    {"nui prefix with a target", {}, "__kez_nui:x", true, 1},
	    {"nui inside the name is ordinary", {"a__kez_nui:x"}, "a__kez_nui:x", false, 1},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		EventWorld world;
		auto resource = world.Add("r", c.registrations);
		int hooked = 0;
		world.events->OnEventTriggered.Connect([&](const std::string&, const std::string&, const std::string&, bool*) {
			++hooked;
			return true;
		});
		auto* target = c.targeted ? resource->GetComponent<ResourceEventComponent>().GetRef() : nullptr;
		EXPECT_TRUE(world.events->TriggerEvent(c.event, "", "src", target));
		EXPECT_EQ(world.log.size(), c.deliveries);
		EXPECT_EQ(hooked, 1);
	}
}

TEST(ResourceEvents, TriggeredHookThatRefusesStopsDeliveryWithoutCancelling)
{
	EventWorld world;
	auto resource = world.Add("r", {"x"});
	world.events->OnEventTriggered.Connect(
	    [](const std::string&, const std::string&, const std::string&, bool*) { return false; });
	EXPECT_TRUE(world.events->TriggerEvent("x", "", "", nullptr));
	EXPECT_TRUE(world.log.empty());
}

TEST(ResourceEvents, CancellationIsPerThreadAndInnermost)
{
	EventWorld world;
	auto resource = world.Add("r", {"outer", "inner"});

	bool seenInner = true;
	std::thread([&] {
		world.events->CancelEvent(); // nothing running here: no effect
		seenInner = world.events->WasLastEventCanceled();
	}).join();
	EXPECT_FALSE(seenInner);

	bool innerResult = true;
	bool lastAfterInner = false;
	resource->GetComponent<ResourceEventComponent>()->OnResourceEvent.Connect(
	    [&](const std::string& name, const std::string&, const std::string&, bool*) {
		    if (name == "outer")
		    {
			    innerResult = world.events->TriggerEvent("inner", "", "", nullptr);
			    lastAfterInner = world.events->WasLastEventCanceled();
		    }
		    else
		    {
			    world.events->CancelEvent();
		    }
		    return true;
	    });

	EXPECT_TRUE(world.events->TriggerEvent("outer", "", "", nullptr));
	EXPECT_FALSE(innerResult);
	EXPECT_TRUE(lastAfterInner);
	EXPECT_FALSE(world.events->WasLastEventCanceled());
}

TEST(ResourceEvents, QueuedEventsArriveInOrderAtTheTickIncludingThoseQueuedMeanwhile)
{
	EventWorld world;
	auto resource = world.Add("r", {"a", "b", "c"});
	int queuedHooks = 0;
	world.events->OnEventQueued.Connect([&](const std::string&, const std::string&, const std::string&) {
		++queuedHooks;
		return true;
	});
	resource->GetComponent<ResourceEventComponent>()->OnResourceEvent.Connect(
	    [&](const std::string& name, const std::string&, const std::string&, bool*) {
		    if (name == "a")
		    {
			    world.events->QueueEvent("c", "", "", nullptr);
		    }
		    return true;
	    });

	std::thread([&] { world.events->QueueEvent("a", "", "", nullptr); }).join();
	resource->GetComponent<ResourceEventComponent>()->QueueEvent("b", "", "");
	EXPECT_TRUE(world.log.empty());

	world.manager->Tick();
	EXPECT_EQ(world.log, (std::vector<std::string>{"r:a", "r:b", "r:c"}));
	// Targeted events are not shown to the queue hooks.
	EXPECT_EQ(queuedHooks, 2);
}

TEST(ResourceEvents, ResetDropsQueuedEvents)
{
	EventWorld world;
	auto watcher = world.manager->CreateResource("watcher", {});
	world.events->AddResourceHandledEvent("watcher", "x");
	world.events->QueueEvent("x", "", "", nullptr);
	world.manager->ResetResources();

	auto again = world.Add("watcher", {"x"});
	world.manager->Tick();
	EXPECT_TRUE(world.log.empty());
}

TEST(ResourceEvents, QueuedTargetOutlivesItsRemovedResource)
{
	EventWorld world;
	auto resource = world.manager->CreateResource("short", {});
	resource->GetComponent<ResourceEventComponent>()->QueueEvent("x", "", "");
	world.manager->RemoveResource(resource);
	resource.reset();
	world.manager->Tick(); // must not touch freed memory (checked under the sanitizer build)
	SUCCEED();
}

TEST(ResourceEvents, ARequeueingHandlerCannotHoldTheTick)
{
	EventWorld world;
	auto resource = world.Add("r", {"again"});
	size_t deliveries = 0;
	resource->GetComponent<ResourceEventComponent>()->OnResourceEvent.Connect(
	    [&](const std::string&, const std::string&, const std::string&, bool*) {
		    ++deliveries;
		    world.events->QueueEvent("again", "", "", nullptr);
		    return true;
	    });

	world.events->QueueEvent("again", "", "", nullptr);
	TakeResourcesOutput();
	world.manager->Tick();
	EXPECT_EQ(deliveries, ResourceEventManagerComponent::kMaxEventsPerTick);
	EXPECT_NE(TakeResourcesOutput().find("Resource event queue still holds events"), std::string::npos);

	world.manager->Tick();
	EXPECT_EQ(deliveries, 2 * ResourceEventManagerComponent::kMaxEventsPerTick);
	EXPECT_EQ(TakeResourcesOutput(), ""); // warned once per backlog
}

TEST(ResourceEvents, HandlerThatStopsItsOwnResourceEndsItsOwnDeliverySafely)
{
	EventWorld world;
	auto resource = world.manager->CreateResource("self-stopping", {});
	world.events->AddResourceHandledEvent("self-stopping", "x");
	ASSERT_TRUE(resource->Start());
	auto& list = resource->GetComponent<ResourceEventComponent>()->OnResourceEvent;

	std::vector<std::string> calls;
	list.Connect([&](const std::string&, const std::string&, const std::string&, bool*) {
		calls.push_back("first");
		resource->Stop(); // empties this very list while it fires
		return true;
	});
	list.Connect([&](const std::string&, const std::string&, const std::string&, bool*) {
		calls.push_back("second");
		return true;
	});

	world.events->TriggerEvent("x", "", "", nullptr);
	world.events->TriggerEvent("x", "", "", nullptr);
	EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(ResourceEvents, HandlersConnectedDuringAFiringRunWhenTheyComeLater)
{
	fwEvent<std::vector<int>&> list;
	bool connected = false;
	list.Connect([&list, &connected](std::vector<int>& seen) {
		seen.push_back(1);
		if (!std::exchange(connected, true))
		{
			list.Connect([](std::vector<int>& s) { s.push_back(0); }, 0);  // right behind: already passed
			list.Connect([](std::vector<int>& s) { s.push_back(9); }, 9);  // further on: reached
		}
	}, 0);
	list.Connect([](std::vector<int>& seen) { seen.push_back(5); }, 5);

	std::vector<int> seen;
	list(seen);
	EXPECT_EQ(seen, (std::vector<int>{1, 5, 9}));

	seen.clear();
	list(seen);
	EXPECT_EQ(seen, (std::vector<int>{1, 0, 5, 9}));
}
