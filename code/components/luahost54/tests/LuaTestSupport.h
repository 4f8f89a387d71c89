#pragma once

// The Lua runtime tests run beside a components.json of their own, so the
// real loader loads the real host libraries and luahost54, and ostra:/ is
// the boot-script folder the build installed. Resources are folders written
// by the test, with a manifest taken from a table; what the scripts print
// is collected per channel.
//
// ctest runs every case in a process of its own: natives registered by a
// case and the first resource manager's bindings stay with that process.

#include "ScratchFolder.h"
#include "TableManifest.h"

#include "Resource.h"
#include "ResourceManager.h"
#include "ScriptInterfaces.h"

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace ky::test
{
struct PrintedText
{
	std::string channel;
	std::string text;
};

// A file name, whether its resource has a "lua54" entry, and whether the
// runtime should take it (1) or not (0).
struct HandledFileCase
{
	std::string file;
	bool hasLua54Entry;
	int32_t handled;
};

// Asks one new runtime of the tested class, for each case, whether it takes
// the file.
void ExpectHandledFiles(const std::vector<HandledFileCase>& cases);

// Everything printed since the last ClearPrinted, in order.
std::vector<PrintedText> Printed();
void ClearPrinted();
// The pieces printed on the channel, joined.
std::string PrintedOn(const std::string& channel);

// A resource's metadata with only a count of "lua54" entries, for asking a
// runtime which files it takes.
class FixedMetaData : public OMClass<FixedMetaData, IScriptHostWithResourceData>
{
public:
	explicit FixedMetaData(int32_t lua54Entries) : m_lua54Entries(lua54Entries) {}

	result_t GetResourceName(char** name) override
	{
		*name = const_cast<char*>("fixed");
		return KY_S_OK;
	}
	result_t GetNumResourceMetaData(char* field, int32_t* count) override
	{
		*count = std::string(field) == "lua54" ? m_lua54Entries : 0;
		return KY_S_OK;
	}
	result_t GetResourceMetaData(char*, int32_t, char**) override { return KY_E_NOT_FOUND; }

private:
	int32_t m_lua54Entries;
};

// A resource manager made current, ticked by Tick and TickUntil.
class LuaTestWorld
{
public:
	LuaTestWorld();
	~LuaTestWorld();

	ResourceManager* Manager() const { return m_manager.GetRef(); }

	// Writes main.lua with the source into a fresh folder of the resource
	// and loads the resource with a manifest that asks for Lua 5.4 (none
	// in the legacy runtime's tests).
	fwRefContainer<Resource> AddLuaResource(const std::string& name, const std::string& mainSource,
	                                        Manifest extra = {});
	fwRefContainer<Resource> AddResource(const std::string& name, const Manifest& manifest,
	                                     const std::vector<std::pair<std::string, std::string>>& files);

	void Tick();
	// Ticks until the condition holds or the time is up; whether it held.
	bool TickUntil(const std::function<bool()>& condition,
	               std::chrono::milliseconds timeout = std::chrono::milliseconds(3000));

	// The resource's Lua runtime, through its IScriptRuntime.
	OMPtr<IScriptRuntime> LuaRuntimeOf(Resource* resource);

	// Triggers a resource event with a msgpack payload.
	bool TriggerEvent(const std::string& name, const std::string& payload, const std::string& source = {});

private:
	ScratchFolder m_folder{"luahost54-test"};
	fwRefContainer<ResourceManager> m_manager;
};

// The runtime's interface T, or an empty pointer.
template<typename T>
OMPtr<T> As(const OMPtr<IScriptRuntime>& runtime)
{
	OMPtr<T> result;
	runtime.As(&result);
	return result;
}
}
