#include "ScriptEngine.h"

#include "NativeHash.h"

#include <unordered_map>

namespace
{
// Built during this library's static initialisation, before any component's
// init functions run, and never destroyed: handlers registered by other
// libraries stay callable until the process ends. Entries are never removed,
// so node addresses handed out by GetNativeHandlerPtr stay valid.
std::unordered_map<uint64_t, ky::NativeHandler>& NativeTable()
{
	static auto* table = [] {
		auto* map = new std::unordered_map<uint64_t, ky::NativeHandler>(8);
		map->max_load_factor(1.0f);
		return map;
	}();
	return *table;
}

[[maybe_unused]] auto& g_tableAtLoad = NativeTable();
}

namespace ky
{
ScriptEngine& ScriptEngine::operator=(const ScriptEngine&)
{
	return *this;
}

ScriptEngine& ScriptEngine::operator=(ScriptEngine&&)
{
	return *this;
}

void ScriptEngine::RegisterNativeHandler(const std::string& nativeName, NativeHandler function)
{
	NativeHandler local = std::move(function);
	RegisterNativeHandler(HashNativeName(nativeName), std::move(local));
}

void ScriptEngine::RegisterNativeHandler(uint64_t nativeIdentifier, NativeHandler function)
{
	NativeTable()[nativeIdentifier] = std::move(function);
}

boost::optional<NativeHandler> ScriptEngine::GetNativeHandler(uint64_t nativeIdentifier)
{
	auto& table = NativeTable();
	auto it = table.find(nativeIdentifier);
	if (it == table.end())
	{
		return boost::none;
	}
	return it->second;
}

NativeHandler* ScriptEngine::GetNativeHandlerPtr(uint64_t nativeIdentifier)
{
	auto& table = NativeTable();
	auto it = table.find(nativeIdentifier);
	return it == table.end() ? nullptr : &it->second;
}
}
