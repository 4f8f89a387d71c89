// The editor's resource methods against a real manager: the run-state
// family read from one table, loads recorded per URI (failures included),
// and unload/reload of known and unknown names.

#include "ResourceMethods.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace ky;
using namespace kydk;
using nlohmann::json;

namespace
{
// Loads "frag:<anything>#<name>"; the names "null" and "throws" end in an
// empty result and in an exception.
class FragmentMounter : public ResourceMounter
{
public:
	explicit FragmentMounter(ResourceManager* manager) : m_manager(manager) {}

	bool HandlesScheme(const std::string& scheme) override { return scheme == "frag"; }

	pplx::task<fwRefContainer<Resource>> LoadResource(const std::string& uri) override
	{
		// The task may run after this function has returned, so it holds its own copy of the URI.
		// The mounter is captured as a plain pointer and must outlive the task.
		return pplx::create_task([this, uri] {
			std::string name = uri.substr(uri.find('#') + 1);
			if (name == "null")
			{
				return fwRefContainer<Resource>();
			}
			if (name == "throws")
			{
				// The task keeps the exception and rethrows it to whoever asks for the result; the
				// load test expects it to end as false for that URI alone.
				throw std::runtime_error("disk on fire");
			}
			fwRefContainer<Resource> resource = m_manager->CreateResource(name, this);
			resource->LoadFrom("/nonexistent", nullptr);
			return resource;
		});
	}

private:
	// A plain pointer, because the mounter is handed to this same manager and a counted reference
	// back could keep both alive.
	ResourceManager* m_manager;
};

// The starting point of the tests: "alpha" is loaded but stopped, "beta" is loaded and started.
struct MethodWorld
{
	fwRefContainer<ResourceManager> manager = test::MakeManager();

	MethodWorld()
	{
		manager->AddMounter(fwRefContainer<ResourceMounter>(new FragmentMounter(manager.GetRef())));
		test::AddLoadedResource(manager.GetRef(), "alpha");
		test::AddLoadedResource(manager.GetRef(), "beta");
		manager->GetResource("beta", false)->Start();
	}

	// Looks the method up by name as a caller would. An unknown name records a failure and yields
	// an error answer instead of calling a null handler. EXPECT is used because ASSERT works only
	// in functions returning void.
	IpcAnswer Call(std::string_view method, const json& payload)
	{
		auto handler = FindResourceMethod(method);
		EXPECT_NE(handler, nullptr) << method;
		return handler ? handler(*manager, payload) : IpcAnswer{true, "no handler"};
	}

	// The name must belong to a loaded resource, since the result of the lookup is dereferenced
	// unchecked.
	ResourceState State(const std::string& name) { return manager->GetResource(name, false)->GetState(); }
};
}

TEST(ResourceMethods, RunStateFamilyAnswersFromOneTable)
{
	struct Case
	{
		std::string_view method;
		json payload;
		bool isError;
		json value;
		// Checked for cases aimed at other resources too, which shows that they leave "alpha"
		// alone.
		ResourceState alphaAfter;
	};
	// An array payload is answered by [name, result] pairs in payload order, and a missing
	// resource is only an entry, not an error of the whole call. json::array is spelled out
	// because plain braces around such pairs would build an object.
	const json mixed = json::array({json::array({"alpha", true}), json::array({"missing", "resource is not loaded"})});
	// A single name gets a bare result. Starting what runs or stopping what is stopped still
	// answers true. One element of the wrong type refuses the whole list: ["alpha", 3] is an error
	// and "alpha" stays stopped.
	const Case cases[] = {
	    {"start", "alpha", false, true, ResourceState::Started},
	    {"start", "beta", false, true, ResourceState::Stopped},
	    {"stop", "alpha", false, true, ResourceState::Stopped},
	    {"stop", "beta", false, true, ResourceState::Stopped},
	    {"restart", "beta", false, true, ResourceState::Stopped},
	    {"start", "missing", true, "resource is not loaded", ResourceState::Stopped},
	    {"start", json::array({"alpha", "missing"}), false, mixed, ResourceState::Started},
	    {"stop", json::array(), false, json::array(), ResourceState::Stopped},
	    {"start", 5, true, "Payload must be a string or array of strings", ResourceState::Stopped},
	    {"restart", json::array({"alpha", 3}), true, "Payload must be a string or array of strings", ResourceState::Stopped},
	};
	for (const auto& c : cases)
	{
		// A new world for each case, because the first one starts "alpha" and later ones count on
		// finding it stopped.
		MethodWorld world;
		auto answer = world.Call(c.method, c.payload);
		EXPECT_EQ(answer.isError, c.isError) << c.method << " " << c.payload;
		EXPECT_EQ(answer.value, c.value) << c.method << " " << c.payload;
		EXPECT_EQ(world.State("alpha"), c.alphaAfter) << c.method << " " << c.payload;
	}
}

TEST(ResourceMethods, RestartRunsStopThenStartAndAStopRefusalShowsInTheState)
{
	MethodWorld world;
	auto beta = world.manager->GetResource("beta", false);
	std::vector<std::string> order;
	// Connected after the constructor started "beta", so the list records only what the calls
	// below cause.
	beta->OnStart.Connect([&] { order.push_back("start"); return true; }, 10);
	// The returned cookie is kept so that this handler can be replaced by a refusing one later.
	auto refusal = beta->OnStop.Connect([&] { order.push_back("stop"); return true; }, 10);
	EXPECT_EQ(world.Call("restart", "beta").value, true);
	// Comparing the whole list also rules out a second stop or start.
	EXPECT_EQ(order, (std::vector<std::string>{"stop", "start"}));

	beta->OnStop.Disconnect(refusal);
	beta->OnStop.Connect([] { return false; }, 10);
	EXPECT_EQ(world.Call("stop", "beta").value, false) << "a refused stop leaves it started";
	// The answer reflects the state reached, not whether each step worked: stop wanted "beta"
	// stopped and says false, while restart wanted it started, which it still is.
	EXPECT_EQ(world.Call("restart", "beta").value, true) << "still started after the refused stop";
}

TEST(ResourceMethods, LoadRecordsEveryUri)
{
	struct Case
	{
		json payload;
		bool isError;
		json value;
	};
	// The answer is an object keyed by the full URI, so one failing load becomes false beside the
	// others and isError stays false. Loading the already loaded "alpha" counts as success. A bare
	// string or a non-string element refuses the whole payload.
	const Case cases[] = {
	    {json::array(), false, json::object()},
	    {json::array({"frag://x#alpha"}), false, {{"frag://x#alpha", true}}},
	    {json::array({"frag://x#fresh", "frag://x#null", "frag://x#throws"}), false,
	     {{"frag://x#fresh", true}, {"frag://x#null", false}, {"frag://x#throws", false}}},
	    {json::array({"not a uri at all", "frag://x", "frag://x#"}), false,
	     {{"not a uri at all", false}, {"frag://x", false}, {"frag://x#", false}}},
	    {"frag://x#fresh", true, "payload must be an array"},
	    {json::array({"frag://x#fresh", 1}), true, "payload must be an array"},
	};
	for (const auto& c : cases)
	{
		MethodWorld world;
		auto answer = world.Call("load", c.payload);
		EXPECT_EQ(answer.isError, c.isError) << c.payload;
		EXPECT_EQ(answer.value, c.value) << c.payload;
	}
	// Checks that a recorded true means the resource is really in the manager, under the name
	// after the '#'.
	MethodWorld world;
	world.Call("load", json::array({"frag://x#fresh"}));
	EXPECT_NE(world.manager->GetResource("fresh", false).GetRef(), nullptr);
}

TEST(ResourceMethods, UnloadAndReloadTakeKnownAndUnknownNames)
{
	MethodWorld world;
	// "ghost" is not loaded and is passed over without an error; the answer is null for the list
	// as a whole.
	auto reload = world.Call("reload", json::array({"beta", "ghost"}));
	EXPECT_FALSE(reload.isError);
	EXPECT_EQ(reload.value, nullptr);
	EXPECT_EQ(world.State("beta"), ResourceState::Started) << "reload neither stops nor starts";

	// "beta" is still running at this point, so this covers unloading a started resource.
	auto unload = world.Call("unload", json::array({"beta", "ghost"}));
	EXPECT_FALSE(unload.isError);
	EXPECT_EQ(unload.value, nullptr);
	EXPECT_EQ(world.manager->GetResource("beta", false).GetRef(), nullptr);

	for (const char* method : {"unload", "reload"})
	{
		EXPECT_EQ(world.Call(method, "alpha").value, "payload must be an array") << method;
		EXPECT_EQ(world.Call(method, json::array({"alpha", nullptr})).value, "payload must be an array") << method;
	}
}
