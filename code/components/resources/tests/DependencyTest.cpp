// Dependencies: starting what a resource needs, refusing what cannot run,
// stopping dependants first, and starting resources that waited for a
// dependency.

#include "ResourceManagerConstraintsComponent.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ky;
using namespace ky::test;

namespace
{
// A manager with shorthand for adding resources and reading their states, created afresh by each
// test.
struct DependencyWorld
{
	fwRefContainer<ResourceManager> manager = MakeManager();

	// The manager member is built before this body runs, so its output is discarded here and a
	// test's first comparison sees just its own lines.
	DependencyWorld() { TakeResourcesOutput(); }

	fwRefContainer<Resource> Add(const std::string& name, std::vector<std::pair<std::string, std::string>> manifest = {})
	{
		return AddLoadedResource(manager.GetRef(), name, std::move(manifest));
	}

	// Looks the name up at each call, so after a reset it reports on the new object of that name.
	// The name must belong to a resource that was added.
	std::string State(const std::string& name)
	{
		switch (manager->GetResource(name, false)->GetState())
		{
			case ResourceState::Uninitialized: return "uninitialized";
			case ResourceState::Stopped: return "stopped";
			case ResourceState::Starting: return "starting";
			case ResourceState::Started: return "started";
		}
		return "?";
	}
};
}

TEST(ResourceDependencies, StartingAResourceStartsItsDependenciesFirst)
{
	DependencyWorld world;
	std::vector<std::string> order;
	auto base = world.Add("base");
	auto app = world.Add("app", {{"dependency", "base"}});
	for (auto* resource : {base.GetRef(), app.GetRef()})
	{
		// The pointer is captured by value because the loop variable changes with each pass; the
		// list is shared by reference so both handlers append to one order.
		resource->OnStart.Connect([&order, resource] { order.push_back(resource->GetName()); return true; }, 10);
	}

	// Only app is started by hand, so "base" in the list proves that the dependency was started
	// for it, and first.
	ASSERT_TRUE(app->Start());
	EXPECT_EQ(order, (std::vector<std::string>{"base", "app"}));
}

// Starting "a" leads to "b", which leads back to "a" while that start is still under way; the
// start must end there instead of recursing.
TEST(ResourceDependencies, CyclesAndSelfDependenciesStart)
{
	DependencyWorld world;
	auto a = world.Add("a", {{"dependency", "b"}});
	auto b = world.Add("b", {{"dependency", "a"}});
	auto self = world.Add("self", {{"dependency", "self"}});

	ASSERT_TRUE(a->Start());
	EXPECT_EQ(world.State("a"), "started");
	EXPECT_EQ(world.State("b"), "started");

	// Each is the other's dependant: stopping one stops both.
	ASSERT_TRUE(b->Stop());
	EXPECT_EQ(world.State("a"), "stopped");

	// Counts the handler's calls, since the state alone would not show a resource that depends on
	// itself being stopped twice.
	int stops = 0;
	self->OnStop.Connect([&] { ++stops; return true; });
	ASSERT_TRUE(self->Start());
	ASSERT_TRUE(self->Stop());
	EXPECT_EQ(stops, 1);
}

// The user needs "api", a name that impl provides, and says so under both keys. Stopping impl has
// to find it through the provided name and still stop it once.
TEST(ResourceDependencies, StopStopsEachDependantOnceIncludingThroughProvides)
{
	DependencyWorld world;
	Manifests()["impl"] = {{"provide", "api"}};
	world.manager->AddMounter(fwRefContainer<ResourceMounter>(new FolderMounter(world.manager.GetRef())));
	// Waits for the load to finish, so impl is there before its user is added.
	auto impl = world.manager->AddResource("test:/srv/impl").get();
	auto user = world.Add("user", {{"dependency", "api"}, {"dependencie", "api"}});

	int userStops = 0;
	user->OnStop.Connect([&] { ++userStops; return true; });
	ASSERT_TRUE(user->Start());
	EXPECT_EQ(world.State("impl"), "started");

	// Drops what the starts put out, so the comparison below covers the stop alone.
	TakeResourcesOutput();
	ASSERT_TRUE(impl->Stop());
	EXPECT_EQ(world.State("user"), "stopped");
	EXPECT_EQ(userStops, 1);
	// The operator asked for one stop: the one more is told, once.
	EXPECT_EQ(TakeResourcesOutput(), "Stopping resource user: it depends on impl.\n");
}

// The missing "ghost" comes first and ends the walk: "/unknown" is not reported although
// constraints are enforced, and "other" stays stopped.
TEST(ResourceDependencies, MissingDependencyFailsTheStartBeforeLaterEntries)
{
	DependencyWorld world;
	auto constraints = world.manager->GetComponent<ResourceManagerConstraintsComponent>();
	constraints->SetEnforce(true);
	auto app = world.Add("app", {{"dependency", "ghost"}, {"dependency", "/unknown"}, {"dependencie", "other"}});
	auto other = world.Add("other");

	EXPECT_FALSE(app->Start());
	EXPECT_EQ(world.State("app"), "stopped");
	EXPECT_EQ(world.State("other"), "stopped");
	EXPECT_EQ(TakeResourcesOutput(), "Could not find dependency ghost for resource app.\n");
}

// Unlike a missing dependency, a failed constraint does not end the walk. "lib" comes after the
// first failure and is started, and both failures are numbered in one list.
TEST(ResourceDependencies, ConstraintFailuresAreListedAndDependenciesStillStart)
{
	DependencyWorld world;
	auto constraints = world.manager->GetComponent<ResourceManagerConstraintsComponent>();
	constraints->SetEnforce(true);
	constraints->SetConstraintInt("server", 650);
	auto lib = world.Add("lib");
	auto app = world.Add("app", {{"dependency", "/server:5000"}, {"dependency", "lib"}, {"dependencie", "/nope"}});

	EXPECT_FALSE(app->Start());
	EXPECT_EQ(world.State("lib"), "started");
	EXPECT_EQ(TakeResourcesOutput(), "Resource 'app' can't run:\n"
	                                 "  1. server needs to be 5000 or higher\n"
	                                 "  2. constraint 'nope' is unknown\n");

	// The same manifest starts once failures are no longer enforced, so nothing of the refused
	// start lingers.
	constraints->SetEnforce(false);
	EXPECT_TRUE(app->Start());
}

// "/first" was already checked when "ghost" turned out to be missing, so it is still reported, but
// its list is printed after the missing dependency's line.
TEST(ResourceDependencies, ConstraintFailuresBeforeAMissingDependencyAreListedAfterIt)
{
	DependencyWorld world;
	world.manager->GetComponent<ResourceManagerConstraintsComponent>()->SetEnforce(true);
	auto app = world.Add("app", {{"dependency", "/first"}, {"dependency", "ghost"}});

	EXPECT_FALSE(app->Start());
	EXPECT_EQ(TakeResourcesOutput(), "Could not find dependency ghost for resource app.\n"
	                                 "Resource 'app' can't run:\n"
	                                 "  1. constraint 'first' is unknown\n");
}

// If "dependencies" were read, the absent "ghost" would fail the start. "lib" is added after app,
// which shows that names are looked up at the start and not when the manifest is loaded.
TEST(ResourceDependencies, OnlyTheTwoDependencyKeysAreRead)
{
	DependencyWorld world;
	auto app = world.Add("app", {{"dependencies", "ghost"}, {"dependencie", "lib"}});
	auto lib = world.Add("lib");
	ASSERT_TRUE(app->Start());
	EXPECT_EQ(world.State("lib"), "started");
}

TEST(ResourceDependencies, WaitingResourceStartsWhenItsDependencyFinallyStarts)
{
	DependencyWorld world;
	auto flaky = world.Add("flaky");
	bool allow = false;
	// Returning false refuses the start. The flag is captured by reference, so setting it later
	// lets the same resource start.
	flaky->OnBeforeStart.Connect([&] { return allow; }, 0);
	auto waiter = world.Add("waiter", {{"dependency", "flaky"}});

	EXPECT_FALSE(waiter->Start());
	EXPECT_EQ(TakeResourcesOutput(), "Could not start dependency flaky for resource waiter.\n");
	EXPECT_EQ(world.State("waiter"), "stopped");

	allow = true;
	// Nobody starts the waiter again: its failed attempt is remembered and repeated when flaky
	// starts.
	ASSERT_TRUE(flaky->Start());
	EXPECT_EQ(world.State("waiter"), "started");
}

TEST(ResourceDependencies, ResetForgetsWaitersAndDependants)
{
	DependencyWorld world;
	auto flaky = world.Add("flaky");
	bool allow = false;
	flaky->OnBeforeStart.Connect([&] { return allow; }, 0);
	// The refused start is what records the waiter under the name "flaky"; the reset has to drop
	// that record.
	EXPECT_FALSE(world.Add("waiter", {{"dependency", "flaky"}})->Start());
	world.manager->ResetResources();

	// Same names, new objects: nothing from before may start or stop them.
	auto flaky2 = world.Add("flaky");
	// The new waiter has no dependency. If it started with flaky2 or stopped with it, that could
	// only come from records kept by name across the reset.
	auto waiter2 = world.Add("waiter");
	ASSERT_TRUE(flaky2->Start());
	EXPECT_EQ(world.State("waiter"), "stopped");
	ASSERT_TRUE(waiter2->Start());
	ASSERT_TRUE(flaky2->Stop());
	EXPECT_EQ(world.State("waiter"), "started");
}
