/*
 * Gives the Lua runtime tests their shared surroundings: a global environment that starts the
 * components, mounts ostra:/ and collects printed text, and a world that owns a resource manager
 * and a scratch folder. Tests add resources, which are written to disk before they are registered,
 * start them, and read the output back by channel. The collected text is shared by the whole
 * process and guarded by one mutex; it grows until it is cleared.
 */
#include "LuaTestSupport.h"

#include "LuaRuntimeClass.h"
#include "RelativeDevice.h"
#include "ResourceEventComponent.h"
#include "ResourceMetaDataComponent.h"
#include "ResourceScriptingComponent.h"
#include "VFSManager.h"
#include "console/Console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>

namespace ky::test
{
namespace
{
std::mutex g_printedMutex;
std::vector<PrintedText> g_printed;

class LoaderEnvironment : public testing::Environment
{
public:
	void SetUp() override
	{
		// Components are started before the mount and the print listener are set up, since both
		// use services of the loaded components.
		StartLoadedComponents();

		const char* bin = std::getenv("QUOVAN_BIN_DIR");
		ASSERT_NE(bin, nullptr);
		vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(std::string(bin) + "/ostra/")), "ostra:/");

		// The channel arrives as a view, so it is copied into a string before being stored.
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			std::lock_guard lock(g_printedMutex);
			g_printed.push_back({std::string(channel), text});
		});
	}
};

// Registered during static initialisation, before the tests run. gtest owns the object and deletes
// it.
[[maybe_unused]] auto* g_environment = testing::AddGlobalTestEnvironment(new LoaderEnvironment());
}

void ExpectHandledFiles(const std::vector<HandledFileCase>& cases)
{
	OMPtr<IScriptFileHandlingRuntime> runtime;
	ASSERT_EQ(MakeInterface(&runtime, CLSID_LuaScriptRuntime), KY_S_OK);
	auto withLua54 = MakeNew<FixedMetaData, IScriptHostWithResourceData>(1);
	auto without = MakeNew<FixedMetaData, IScriptHostWithResourceData>(0);
	for (const HandledFileCase& c : cases)
	{
		std::string name = c.file;
		// The casts to a writable buffer and the message on failure serve each case; the message
		// names the file and whether it had the entry.
		EXPECT_EQ(runtime->HandlesFile(name.data(), c.hasLua54Entry ? withLua54.GetRef() : without.GetRef()), c.handled)
		    << c.file << (c.hasLua54Entry ? " with" : " without") << " a lua54 entry";
	}
}

std::vector<PrintedText> Printed()
{
	std::lock_guard lock(g_printedMutex);
	// Returns a copy made under the lock, so callers can walk it while other text is still being
	// printed.
	return g_printed;
}

void ClearPrinted()
{
	std::lock_guard lock(g_printedMutex);
	g_printed.clear();
}

std::string PrintedOn(const std::string& channel)
{
	std::string joined;
	// Pieces are joined in print order, so a test need not know how one line was split. Printed
	// takes the lock itself; holding it here too would deadlock.
	for (const auto& piece : Printed())
	{
		if (piece.channel == channel)
		{
			joined += piece.text;
		}
	}
	return joined;
}

LuaTestWorld::LuaTestWorld() : m_manager(CreateResourceManager())
{
	m_manager->MakeCurrent();
}

LuaTestWorld::~LuaTestWorld()
{
	// Started resources are stopped while the manager still exists.
	m_manager->ForAllResources([](const fwRefContainer<Resource>& resource) {
		if (resource->GetState() == ResourceState::Started)
		{
			resource->Stop();
		}
	});
}

fwRefContainer<Resource> LuaTestWorld::AddLuaResource(const std::string& name, const std::string& mainSource,
                                                      Manifest extra)
{
	// The legacy runtime's tests build these sources too: their resources
	// have no lua54 entry.
#if defined(LUA_TEST_LEGACY_RUNTIME)
	Manifest manifest = {{"server_script", "main.lua"}};
#else
	Manifest manifest = {{"lua54", "yes"}, {"server_script", "main.lua"}};
#endif
	// Extra entries go after the standard ones, so main.lua stays the first server_script.
	manifest.insert(manifest.end(), extra.begin(), extra.end());
	return AddResource(name, manifest, {{"main.lua", mainSource}});
}

fwRefContainer<Resource> LuaTestWorld::AddResource(const std::string& name, const Manifest& manifest,
                                                   const std::vector<std::pair<std::string, std::string>>& files)
{
	for (const auto& [file, content] : files)
	{
		m_folder.Write(name + "/" + file, content);
	}
	// The qualifier selects the free function; the bare name would find this member.
	return test::AddResource(m_manager.GetRef(), name, m_folder.Path() + "/" + name, manifest);
}

void LuaTestWorld::Tick()
{
	m_manager->Tick();
}

// Ticks about every 5 ms until the condition holds. With a timeout of 0 it does not tick and just
// checks the condition once.
bool LuaTestWorld::TickUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
	auto deadline = std::chrono::steady_clock::now() + timeout;
	while (std::chrono::steady_clock::now() < deadline)
	{
		m_manager->Tick();
		if (condition())
		{
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	// One last check covers a condition that became true during the final sleep.
	return condition();
}

OMPtr<IScriptRuntime> LuaTestWorld::LuaRuntimeOf(Resource* resource)
{
	OMPtr<IScriptRuntime> found;
	resource->GetComponent<ResourceScriptingComponent>()->ForAllRuntimes([&](IScriptRuntime* runtime) {
		// Each visit overwrites the result, so the last runtime is returned, or an empty pointer
		// if there is none.
		found = OMPtr<IScriptRuntime>(runtime);
	});
	return found;
}

bool LuaTestWorld::TriggerEvent(const std::string& name, const std::string& payload, const std::string& source)
{
	return m_manager->GetComponent<ResourceEventManagerComponent>()->TriggerEvent(name, payload, source);
}
}
