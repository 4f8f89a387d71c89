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

// The names natives were registered by, kept beside the table and like it.
std::unordered_map<uint64_t, std::string>& NameTable()
{
	static auto* names = new std::unordered_map<uint64_t, std::string>();
	return *names;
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
	uint64_t identifier = HashNativeName(nativeName);
	NameTable()[identifier] = nativeName;
	RegisterNativeHandler(identifier, std::move(local));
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

std::string_view ScriptEngine::GetNativeName(uint64_t nativeIdentifier)
{
	auto& names = NameTable();
	auto it = names.find(nativeIdentifier);
	return it == names.end() ? std::string_view() : std::string_view(it->second);
}
}
