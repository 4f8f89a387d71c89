// The manager: which manager is current, mounter choice, asynchronous adds
// and their errors, lookups through provided names, enumeration, removal and
// reset.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

using namespace ky;
using namespace ky::test;

namespace
{
// Remembers the scheme it was asked about and loads nothing.
class SchemeProbe : public ResourceMounter
{
public:
	explicit SchemeProbe(std::string scheme) : m_scheme(std::move(scheme)) {}
	bool HandlesScheme(const std::string& scheme) override
	{
		asked.push_back(scheme);
		return scheme == m_scheme;
	}
	pplx::task<fwRefContainer<Resource>> LoadResource(const std::string&) override
	{
		return pplx::task_from_result(fwRefContainer<Resource>());
	}
	std::vector<std::string> asked;

private:
	std::string m_scheme;
};

ResourceManager* CurrentOnFreshThread(bool allowFallback, bool* threw)
{
	ResourceManager* seen = nullptr;
	std::thread([&] {
		try
		{
			seen = ResourceManager::GetCurrent(allowFallback);
		}
		catch (const std::runtime_error& e)
		{
			*threw = std::string(e.what()) == "No current resource manager.";
		}
	}).join();
	return seen;
}
}

TEST(ResourceManagerCurrent, FreshThreadThrowsWithoutFallbackAndSeesTheLastMadeCurrent)
{
	auto first = MakeManager();
	auto second = MakeManager();

	bool threw = false;
	CurrentOnFreshThread(false, &threw);
	EXPECT_TRUE(threw);

	first->MakeCurrent();
	second->Tick(); // a tick sets only its own thread, and only for its length
	threw = false;
	EXPECT_EQ(CurrentOnFreshThread(true, &threw), first.GetRef());
	EXPECT_FALSE(threw);
}

TEST(ResourceManagerCurrent, ScopedOperationsRestoreThePreviousManager)
{
	auto outer = MakeManager();
	auto inner = MakeManager();
	auto resource = inner->CreateResource("scoped", {});

	const std::vector<std::pair<const char*, std::function<void()>>> operations = {
	    {"Tick", [&] { inner->Tick(); }},
	    {"ForAllResources", [&] { inner->ForAllResources([](const fwRefContainer<Resource>&) {}); }},
	    {"RemoveResource", [&] { inner->RemoveResource(resource); }},
	    {"ResetResources", [&] { inner->ResetResources(); }},
	};
	for (const auto& [name, operation] : operations)
	{
		SCOPED_TRACE(name);
		outer->MakeCurrent();
		operation();
		EXPECT_EQ(ResourceManager::GetCurrent(false), outer.GetRef());
	}

	inner->MakeCurrent();
	EXPECT_EQ(ResourceManager::GetCurrent(false), inner.GetRef());
}

TEST(ResourceManagerCurrent, CallReferenceNeedsACallbackAndThenMakesItsManagerCurrent)
{
	auto manager = MakeManager();
	auto other = MakeManager();
	other->MakeCurrent();

	ResourceManager::SetCallRefCallback({});
	EXPECT_EQ(manager->CallReference("ref", "args"), "");
	EXPECT_EQ(ResourceManager::GetCurrent(false), other.GetRef());

	ResourceManager::SetCallRefCallback([](const std::string& ref, const std::string& args) { return ref + ":" + args; });
	EXPECT_EQ(manager->CallReference("ref", "args"), "ref:args");
	EXPECT_EQ(ResourceManager::GetCurrent(false), manager.GetRef());
	ResourceManager::SetCallRefCallback({});
}

TEST(ResourceManagerMounters, FirstMounterForTheLowerCaseSchemeWins)
{
	auto manager = MakeManager();
	fwRefContainer<SchemeProbe> first(new SchemeProbe("file"));
	fwRefContainer<SchemeProbe> second(new SchemeProbe("file"));
	manager->AddMounter(first);
	manager->AddMounter(second);

	EXPECT_EQ(manager->GetMounterForUri("FILE:///srv/res").GetRef(), first.GetRef());
	EXPECT_EQ(first->asked, (std::vector<std::string>{"file"}));
	EXPECT_TRUE(second->asked.empty());
	EXPECT_FALSE(manager->GetMounterForUri("http://example/res"));
}

TEST(ResourceManagerMounters, AddFailuresCompleteWithTheirErrors)
{
	auto manager = MakeManager();
	manager->AddMounter(fwRefContainer<ResourceMounter>(new FolderMounter(manager.GetRef())));

	struct Case
	{
		const char* uri;
		const char* error;
		bool traced;
	};
	const std::vector<Case> cases = {
	    {"nomounter:/x", "No mounter for resource URI.", false},
	    {"not a uri", "No mounter for resource URI.", true},
	    {"test:/srv/null", "Null resource return value.", false},
	    {"test:/srv/throws", "Resource load failed: disk on fire", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.uri);
		TakeResourcesOutput();
		ResourceResult result = manager->AddResourceWithError(c.uri).get();
		ASSERT_FALSE(result);
		EXPECT_EQ(result.error().message, c.error);
		EXPECT_EQ(TakeResourcesOutput().starts_with("GetMounterForUri: "), c.traced);
		EXPECT_FALSE(manager->AddResource(c.uri).get());
	}
}

TEST(ResourceManagerMounters, AddedResourceRegistersItsNameMounterAndProvides)
{
	Manifests()["provider"] = {{"provide", "alias"}, {"provide", "other"}, {"provide", "alias"}};
	auto manager = MakeManager();
	fwRefContainer<ResourceMounter> mounter(new FolderMounter(manager.GetRef()));
	manager->AddMounter(mounter);

	fwRefContainer<Resource> resource = manager->AddResource("test:/srv/provider").get();
	ASSERT_TRUE(resource);
	EXPECT_EQ(resource->GetPath(), "/srv/provider");
	EXPECT_EQ(resource->GetComponent<ResourceMounter>().GetRef(), mounter.GetRef());
	EXPECT_EQ(manager->GetResource("provider", false).GetRef(), resource.GetRef());
	EXPECT_EQ(manager->GetResource("alias", true).GetRef(), resource.GetRef());
	EXPECT_EQ(manager->GetResource("other", true).GetRef(), resource.GetRef());
	EXPECT_FALSE(manager->GetResource("alias", false));
}

TEST(ResourceManagerLookup, ProvidersAnswerOnlyForStoppedOrMissingNames)
{
	Manifests()["b"] = {{"provide", "a"}};
	Manifests()["c"] = {{"provide", "missing"}};

	struct Case
	{
		const char* name;
		bool aExists;
		bool aStarted;
		bool bStarted;
		const char* expected;
	};
	const std::vector<Case> cases = {
	    {"stopped a, started provider", true, false, true, "b"},
	    {"started a", true, true, true, "a"},
	    {"missing a, stopped provider", false, false, false, "b"},
	    {"stopped a, stopped provider", true, false, false, "a"},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.name);
		auto manager = MakeManager();
		manager->AddMounter(fwRefContainer<ResourceMounter>(new FolderMounter(manager.GetRef())));
		if (c.aExists)
		{
			auto a = manager->AddResource("test:/srv/a").get();
			if (c.aStarted)
			{
				ASSERT_TRUE(a->Start());
			}
		}
		auto b = manager->AddResource("test:/srv/b").get();
		if (c.bStarted)
		{
			ASSERT_TRUE(b->Start());
		}
		auto found = manager->GetResource("a", true);
		ASSERT_TRUE(found);
		EXPECT_EQ(found->GetName(), c.expected);
		EXPECT_EQ(static_cast<bool>(manager->GetResource("a", false)), c.aExists);
	}
}

TEST(ResourceManagerLookup, NamesAreCaseSensitive)
{
	auto manager = MakeManager();
	manager->CreateResource("MyResource", {});
	EXPECT_TRUE(manager->GetResource("MyResource", true));
	EXPECT_FALSE(manager->GetResource("myresource", true));
}

TEST(ResourceManagerLookup, CreatingANameAgainReplacesTheEntryWithoutStoppingTheOld)
{
	auto manager = MakeManager();
	auto old = manager->CreateResource("twice", {});
	ASSERT_TRUE(old->Start());
	auto replacement = manager->CreateResource("twice", {});

	EXPECT_EQ(manager->GetResource("twice", false).GetRef(), replacement.GetRef());
	EXPECT_EQ(old->GetState(), ResourceState::Started);

	// Removing the old object must not unregister its successor.
	manager->RemoveResource(old);
	EXPECT_EQ(old->GetState(), ResourceState::Uninitialized);
	EXPECT_EQ(manager->GetResource("twice", false).GetRef(), replacement.GetRef());
}

TEST(ResourceManagerLookup, RemovedProviderStillAnswersUntilReset)
{
	Manifests()["provider"] = {{"provide", "gone"}};
	auto manager = MakeManager();
	manager->AddMounter(fwRefContainer<ResourceMounter>(new FolderMounter(manager.GetRef())));
	auto provider = manager->AddResource("test:/srv/provider").get();

	std::vector<std::string> calls;
	provider->OnRemove.Connect([&] {
		calls.push_back(provider->GetState() == ResourceState::Uninitialized ? "remove after reset state" : "remove");
		return true;
	});
	manager->RemoveResource(provider);
	EXPECT_EQ(calls, (std::vector<std::string>{"remove after reset state"}));
	EXPECT_FALSE(manager->GetResource("provider", false));
	EXPECT_EQ(manager->GetResource("gone", true).GetRef(), provider.GetRef());

	manager->ResetResources();
	EXPECT_FALSE(manager->GetResource("gone", true));
}

TEST(ResourceManagerLifecycle, ResetStopsAndDestroysEverythingOnceAndKeepsMounters)
{
	auto manager = MakeManager();
	manager->AddMounter(fwRefContainer<ResourceMounter>(new FolderMounter(manager.GetRef())));
	auto a = manager->CreateResource("a", {});
	auto b = manager->CreateResource("b", {});
	ASSERT_TRUE(a->Start());

	int resets = 0;
	manager->OnAfterReset.Connect([&] { ++resets; return true; });
	std::vector<std::string> removed;
	for (auto* resource : {a.GetRef(), b.GetRef()})
	{
		resource->OnRemove.Connect([&removed, resource] { removed.push_back(resource->GetName()); return true; });
	}

	manager->ResetResources();
	EXPECT_EQ(resets, 1);
	std::sort(removed.begin(), removed.end());
	EXPECT_EQ(removed, (std::vector<std::string>{"a", "b"}));
	EXPECT_EQ(a->GetState(), ResourceState::Uninitialized);
	EXPECT_FALSE(manager->GetResource("a", true));
	EXPECT_TRUE(manager->GetMounterForUri("test:/srv/x"));
}

TEST(ResourceManagerLifecycle, EnumerationSeesASnapshotAndMayNestAndRemove)
{
	auto manager = MakeManager();
	for (const char* name : {"one", "two", "three"})
	{
		manager->CreateResource(name, {});
	}

	size_t outer = 0, inner = 0;
	manager->ForAllResources([&](const fwRefContainer<Resource>& resource) {
		++outer;
		manager->ForAllResources([&](const fwRefContainer<Resource>&) { ++inner; });
		manager->RemoveResource(resource);
		manager->CreateResource(resource->GetName() + "-again", {});
	});
	EXPECT_EQ(outer, 3u);
	EXPECT_EQ(inner, 3u + 3u + 3u);

	size_t after = 0;
	manager->ForAllResources([&](const fwRefContainer<Resource>& resource) {
		EXPECT_TRUE(resource->GetName().ends_with("-again"));
		++after;
	});
	EXPECT_EQ(after, 3u);
}

TEST(ResourceManagerLifecycle, ResourcesOfAnEnumerationAreNotKeptAliveAfterIt)
{
	auto manager = MakeManager();
	Resource* raw = manager->CreateResource("short-lived", {}).GetRef();
	fwRefContainer<Resource> held(raw);
	manager->ForAllResources([](const fwRefContainer<Resource>&) {});
	manager->RemoveResource(held);
	manager->ForAllResources([](const fwRefContainer<Resource>&) {});
	EXPECT_EQ(held->GetRefCount(), 1);
}
