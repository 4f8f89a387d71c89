// The resource's state machine: which hooks each operation runs, in which
// order, and where a failing hook leaves the resource.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace ky;
using namespace ky::test;

namespace
{
std::string StateName(ResourceState state)
{
	switch (state)
	{
		case ResourceState::Uninitialized: return "Uninitialized";
		case ResourceState::Stopped: return "Stopped";
		case ResourceState::Starting: return "Starting";
		case ResourceState::Started: return "Started";
	}
	return "?";
}

struct Recorder
{
	std::vector<std::string> calls;
	std::string failOn;

	void Watch(Resource* resource)
	{
		auto hook = [this](fwEvent<>& list, std::string name) {
			list.Connect([this, name] {
				calls.push_back(name);
				return name != failOn;
			}, 100);
		};
		hook(resource->OnMetaDataLoaded, "loaded");
		hook(resource->OnBeforeStart, "beforeStart");
		hook(resource->OnStart, "start");
		hook(resource->OnStop, "stop");
		hook(resource->OnBeforeTick, "beforeTick");
		hook(resource->OnAfterTick, "afterTick");
		hook(resource->OnRemove, "remove");
	}
};

// Brings a fresh resource into the state a case starts from.
void Reach(Resource* resource, ResourceState state)
{
	switch (state)
	{
		case ResourceState::Uninitialized: break;
		case ResourceState::Stopped: resource->LoadFrom("/first", nullptr); break;
		case ResourceState::Started: ASSERT_TRUE(resource->Start()); break;
		case ResourceState::Starting: FAIL() << "reached through a hook only";
	}
}

struct StateCase
{
	const char* name;
	ResourceState from;
	std::function<bool(Resource*)> operation;
	std::string failOn;
	bool result;
	ResourceState to;
	std::vector<std::string> hooks;
};
}

TEST(ResourceStateMachine, OperationsRunTheirHooksAndLandInTheirStates)
{
	auto load = [](Resource* r) { return r->LoadFrom("/second", nullptr); };
	auto start = [](Resource* r) { return r->Start(); };
	auto stop = [](Resource* r) { return r->Stop(); };

	const std::vector<StateCase> cases = {
	    {"load fresh", ResourceState::Uninitialized, load, "", true, ResourceState::Stopped, {"loaded"}},
	    {"load stopped is a no-op", ResourceState::Stopped, load, "", true, ResourceState::Stopped, {}},
	    {"load started is a no-op", ResourceState::Started, load, "", true, ResourceState::Started, {}},
	    {"start never loaded", ResourceState::Uninitialized, start, "", true, ResourceState::Started, {"beforeStart", "start"}},
	    {"start stopped", ResourceState::Stopped, start, "", true, ResourceState::Started, {"beforeStart", "start"}},
	    {"start started", ResourceState::Started, start, "", true, ResourceState::Started, {}},
	    {"before-start refuses", ResourceState::Stopped, start, "beforeStart", false, ResourceState::Stopped, {"beforeStart"}},
	    {"start refuses", ResourceState::Stopped, start, "start", false, ResourceState::Stopped, {"beforeStart", "start"}},
	    {"stop stopped", ResourceState::Stopped, stop, "", true, ResourceState::Stopped, {}},
	    {"stop started", ResourceState::Started, stop, "", true, ResourceState::Stopped, {"stop"}},
	    {"stop never loaded", ResourceState::Uninitialized, stop, "", true, ResourceState::Stopped, {"stop"}},
	    {"stop refuses", ResourceState::Started, stop, "stop", false, ResourceState::Started, {"stop"}},
	};

	for (const StateCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto manager = MakeManager();
		auto resource = manager->CreateResource("machine", {});
		Reach(resource.GetRef(), c.from);

		Recorder recorder;
		recorder.failOn = c.failOn;
		recorder.Watch(resource.GetRef());

		EXPECT_EQ(c.operation(resource.GetRef()), c.result);
		EXPECT_EQ(StateName(resource->GetState()), StateName(c.to));
		EXPECT_EQ(recorder.calls, c.hooks);
	}
}

TEST(ResourceStateMachine, LoadKeepsTheFirstPath)
{
	auto manager = MakeManager();
	auto resource = manager->CreateResource("paths", {});
	EXPECT_EQ(resource->GetPath(), "");
	EXPECT_TRUE(resource->LoadFrom("/first", nullptr));
	EXPECT_TRUE(resource->LoadFrom("/second", nullptr));
	EXPECT_EQ(resource->GetPath(), "/first");
}

TEST(ResourceStateMachine, FailedLoadStopsWithPathAndReportsToTheCaller)
{
	Manifests()["broken"] = {{"client_script", "a.lua"}, {"!error", "syntax error near 'end'"}};
	auto manager = MakeManager();
	auto resource = manager->CreateResource("broken", {});
	Recorder recorder;
	recorder.Watch(resource.GetRef());

	std::string error;
	EXPECT_FALSE(resource->LoadFrom("/broken", &error));
	EXPECT_EQ(error, "syntax error near 'end'");
	EXPECT_EQ(resource->GetState(), ResourceState::Stopped);
	EXPECT_EQ(resource->GetPath(), "/broken");
	EXPECT_TRUE(recorder.calls.empty());
	// Entries read before the error stay.
	EXPECT_EQ(resource->GetComponent<ResourceMetaDataComponent>()->GetEntries("client_script").begin()->second, "a.lua");
	EXPECT_TRUE(resource->LoadFrom("/again", &error));
}

TEST(ResourceStateMachine, NestedStartFromAHookKeepsStarted)
{
	auto manager = MakeManager();
	auto resource = manager->CreateResource("nested", {});
	std::vector<std::string> calls;
	resource->OnBeforeStart.Connect([&] {
		EXPECT_EQ(resource->GetState(), ResourceState::Starting);
		// The inner call skips the before-start hooks.
		EXPECT_TRUE(resource->Start());
		return true;
	}, 100);
	resource->OnStart.Connect([&] {
		calls.push_back("start");
		// Fails only for the outer call: the inner one already finished.
		return calls.size() == 1;
	}, 100);

	EXPECT_FALSE(resource->Start());
	EXPECT_EQ(resource->GetState(), ResourceState::Started);
	EXPECT_EQ(calls.size(), 2u);
}

TEST(ResourceStateMachine, TickRunsOnlyWhenStartedAndAFalseEndsOnlyItsWalk)
{
	auto manager = MakeManager();
	auto resource = manager->CreateResource("ticking", {});
	std::vector<std::string> calls;
	resource->OnBeforeTick.Connect([&] { calls.push_back("before1"); return false; }, 1);
	resource->OnBeforeTick.Connect([&] { calls.push_back("before2"); return true; }, 2);
	resource->OnAfterTick.Connect([&] { calls.push_back("after"); return true; }, 1);

	resource->Tick([&] { calls.push_back("tick"); });
	EXPECT_TRUE(calls.empty());

	ASSERT_TRUE(resource->Start());
	resource->Tick([&] { calls.push_back("tick"); });
	EXPECT_EQ(calls, (std::vector<std::string>{"before1", "tick", "after"}));

	EXPECT_THROW(resource->Tick({}), std::bad_function_call);
}

TEST(ResourceStateMachine, EqualOrderHooksRunInConnectionOrder)
{
	auto manager = MakeManager();
	auto resource = manager->CreateResource("order", {});
	std::vector<int> calls;
	for (int i = 0; i < 4; ++i)
	{
		resource->OnStart.Connect([&calls, i] { calls.push_back(i); return true; }, 7);
	}
	ASSERT_TRUE(resource->Start());
	EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3}));
}
