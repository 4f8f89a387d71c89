/*
 * Prepares the test process and implements the shared helpers. Before the first test, the
 * environment starts the loaded components and registers the native through which fake runtimes
 * report. Each report is appended to one list for the whole process, which tests clear and then
 * search by fragment. CallNative looks a handler up by the hash of its name and runs it without a
 * host.
 */
#include "ScriptingTestSupport.h"

#include "NativeHash.h"
#include "ResourceScriptingComponent.h"
#include "ScriptEngine.h"
#include "fixtures/FakeScriptRuntime.h"

#include <gtest/gtest.h>

#include <mutex>

namespace ky::test
{
namespace
{
std::mutex g_reportsMutex;

class LoaderEnvironment : public testing::Environment
{
public:
	void SetUp() override
	{
		StartLoadedComponents();

		ScriptEngine::RegisterNativeHandler(kReportNative, [](ScriptContext& context) {
			std::lock_guard lock(g_reportsMutex);
			Reports().emplace_back(context.CheckArgument<const char*>(0));
		});
	}
};

// Runs during static initialisation, so the environment is known before the tests begin.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] auto* g_environment = testing::AddGlobalTestEnvironment(new LoaderEnvironment());
}

std::vector<std::string>& Reports()
{
	static std::vector<std::string> reports;
	return reports;
}

// Returns copies in the order of arrival. Spaces in the fragment matter: " load " finds "loop load
// zeta.fake" but not "loop zeta loaded".
std::vector<std::string> ReportsContaining(const std::string& fragment)
{
	std::vector<std::string> found;
	for (const auto& report : Reports())
	{
		if (report.find(fragment) != std::string::npos)
		{
			found.push_back(report);
		}
	}
	return found;
}

fwRefContainer<ResourceManager> MakeManager()
{
	fwRefContainer<ResourceManager> manager(CreateResourceManager());
	manager->MakeCurrent();
	return manager;
}

}

namespace ky::test
{
OMPtr<IScriptHost> GetScriptHost(Resource* resource)
{
	return resource->GetComponent<ResourceScriptingComponent>()->GetScriptHost();
}

NativeCallContext CallNative(const std::string& name, const std::vector<uint64_t>& arguments)
{
	NativeCallContext call{};
	std::copy(arguments.begin(), arguments.end(), call.slots);
	call.numArguments = static_cast<int32_t>(arguments.size());
	auto handler = ScriptEngine::GetNativeHandler(HashNativeName(name));
	// A missing native fails the test but does not stop it; the caller gets its arguments back
	// with a result count of zero.
	EXPECT_TRUE(handler.has_value()) << name;
	if (handler)
	{
		ScriptContext context(call.slots, call.numArguments);
		(*handler)(context);
		// Results are written over the arguments in the same slots, so callers read the first one
		// from slot 0.
		call.numResults = context.GetResultCount();
		call.numArguments = context.GetArgumentCount();
	}
	return call;
}
}
