// The process-wide component registry (type name -> dense id) and the global
// instance registry, and what the runtime sets up the moment it is loaded.

#include "ComponentLoader.h"
#include "Registry.h"

#include <atomic>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>

namespace
{
class ComponentRegistryImpl final : public ComponentRegistry
{
public:
	size_t GetSize() override { return m_nextId.load(); }

	size_t RegisterComponent(std::string_view name) override
	{
		// Ids are normally taken while libraries load, on one thread; a lock
		// keeps a lazily registered name from racing that.
		std::lock_guard lock(m_mutex);
		auto it = m_names.find(name);
		if (it != m_names.end())
		{
			return it->second;
		}
		size_t id = m_nextId.fetch_add(1);
		m_names.emplace(std::string(name), id);
		return id;
	}

private:
	std::mutex m_mutex;
	std::map<std::string, size_t, std::less<>> m_names;
	std::atomic<size_t> m_nextId{0};
};

InstanceRegistry* BuildGlobalRegistry()
{
	std::setvbuf(stdout, nullptr, _IONBF, 0);
	std::setvbuf(stderr, nullptr, _IONBF, 0);
	return new InstanceRegistry();
}

InstanceRegistry* g_globalRegistry = BuildGlobalRegistry();
}

extern "C" KY_EXPORT ComponentRegistry* CoreGetComponentRegistry()
{
	static ComponentRegistryImpl registry;
	return &registry;
}

extern "C" KY_EXPORT InstanceRegistry* CoreGetGlobalInstanceRegistry()
{
	// A library's static initialiser may ask before ours has run.
	if (!g_globalRegistry)
	{
		g_globalRegistry = BuildGlobalRegistry();
	}
	return g_globalRegistry;
}

namespace
{
struct RegisterRuntimeNames
{
	RegisterRuntimeNames()
	{
		for (auto name : {"ComponentLoader", "ConsoleCommandManager", "console::Context", "ConsoleVariableManager"})
		{
			CoreGetComponentRegistry()->RegisterComponent(name);
		}
	}
} g_registerRuntimeNames;
}
