/*
 * Turns a manifest script into metadata entries by running it in a throwaway Lua state bounded by
 * a Sandbox. LoadMetaData opens the libraries, runs the boot script, removes the loading functions
 * and then hands the compiled manifest to the function the boot script returned. Directives come
 * back into C++ through AddMetaDataFromLua and WarnFromLua, which find the loader in an upvalue.
 * The steps share the Lua stack, whose layout they rely on, and m_error, which holds the text of
 * the latest failure.
 */
#include "LuaMetaDataLoader.h"

#include "ManifestSandbox.h"

#include "ByteOrderMark.h"
#include "Error.h"
#include "LuaJson.h"
#include "VFSManager.h"
#include "console/Console.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <fmt/printf.h>

#include <strings.h>

#include <array>
#include <string_view>
#include <utility>

namespace ky
{
namespace
{
constexpr const char* kBootScript = "ostra:/scripting/resource_init.lua";
constexpr std::array<const char*, 2> kManifestNames = {"kymanifest.lua", "__resource.lua"};

// A manifest or vocabulary longer than this cannot be meant; reading it
// whole would only spend the server's memory.
constexpr size_t kMaxFileBytes = 16 * 1024 * 1024;

constexpr const char* kNotFound = "Could not open resource metadata file - no such file.";

// "@" and the last two components of the path: …/myres/kymanifest.lua
// becomes @myres/kymanifest.lua.
std::string ChunkName(const std::string& path)
{
	size_t last = path.rfind('/');
	// With the only slash at index 0, last - 1 would wrap round and the search would find that
	// same slash again, so such a path is kept whole. For /srv/myres/kymanifest.lua, last is 10
	// and secondLast is 4, which leaves myres/kymanifest.lua.
	size_t secondLast = last == std::string::npos || last == 0 ? std::string::npos : path.rfind('/', last - 1);
	return "@" + (secondLast == std::string::npos ? path : path.substr(secondLast + 1));
}

// The traceback handler passes values other than strings and numbers through
// unchanged; they get a text of their own.
std::string ErrorText(lua_State* L, int index)
{
	if (const char* text = lua_tostring(L, index))
	{
		return text;
	}
	return fmt::sprintf("(error object is a %s value)", luaL_typename(L, index));
}

void PushTraceback(lua_State* L)
{
	lua_getglobal(L, "debug");
	lua_getfield(L, -1, "traceback");
	lua_remove(L, -2);
}
}

std::optional<std::string> LuaMetaDataLoader::LoadMetaData(ResourceMetaDataComponent* component,
                                                           const std::string& resourcePath)
{
	m_error.reset();
	m_component = component;
	m_chunkPaths.clear();

	// Must outlive the state: lua_close still frees through the sandbox's allocator.
	manifest::Sandbox sandbox;
	m_luaState = sandbox.NewState();
	KY_ASSERT(m_luaState);
	lua_State* L = m_luaState;

	bool succeeded = false;
	if (CallProtected(&LuaMetaDataLoader::OpenLibraries))
	{
		PushTraceback(L);
		const int messageHandler = lua_gettop(L);

		const bool booted = RunSystemFile(kBootScript, 1);
		// Sealing stands first in the condition, so it runs even after a failed boot. After a good
		// boot the vocabulary's function lies directly above the message handler.
		if (CallProtected(&LuaMetaDataLoader::SealGlobals) && booted)
		{
			succeeded = RunManifest(resourcePath, messageHandler);
		}
		lua_remove(L, messageHandler);
	}

	lua_close(L);
	m_luaState = nullptr;

	if (succeeded)
	{
		return std::nullopt;
	}
	// CallProtected stores no text, so a failure there ends up with this one.
	if (!m_error)
	{
		m_error = "Unknown initialization error.";
	}
	return m_error;
}

bool LuaMetaDataLoader::CallProtected(int (*function)(lua_State*))
{
	lua_State* L = m_luaState;
	lua_pushcfunction(L, function);
	lua_pushlightuserdata(L, this);
	if (lua_pcall(L, 1, 0, 0) != LUA_OK)
	{
		// Only running out of the sandbox's memory gets here.
		lua_pop(L, 1);
		return false;
	}
	return true;
}

int LuaMetaDataLoader::OpenLibraries(lua_State* L)
{
	auto* self = static_cast<LuaMetaDataLoader*>(lua_touserdata(L, 1));

	// No io, os or package: a manifest reads and loads nothing by itself.
	static const luaL_Reg libraries[] = {
		{LUA_GNAME, luaopen_base},          {LUA_TABLIBNAME, luaopen_table}, {LUA_STRLIBNAME, luaopen_string},
		{LUA_MATHLIBNAME, luaopen_math},    {LUA_DBLIBNAME, luaopen_debug},  {LUA_COLIBNAME, luaopen_coroutine},
		{LUA_UTF8LIBNAME, luaopen_utf8},    {"json", luaopen_json},
	};
	for (const luaL_Reg& library : libraries)
	{
		luaL_requiref(L, library.name, library.func, 1);
		lua_pop(L, 1);
	}

	// A C function called by Lua gets only the state, so the loader travels as an upvalue of both
	// closures.
	lua_pushlightuserdata(L, self);
	lua_pushcclosure(L, &LuaMetaDataLoader::AddMetaDataFromLua, 1);
	lua_setglobal(L, "AddMetaData");
	lua_pushlightuserdata(L, self);
	lua_pushcclosure(L, &LuaMetaDataLoader::WarnFromLua, 1);
	lua_setglobal(L, "ManifestWarning");

	// Installed last, so the count hook starts once the libraries are open; it then covers the
	// vocabulary as well as the manifest.
	return manifest::Sandbox::InstallInstructionBudget(L);
}

int LuaMetaDataLoader::SealGlobals(lua_State* L)
{
	// The vocabulary may have used these; the manifest gets none of them.
	for (const char* name : {"dofile", "load", "loadfile"})
	{
		lua_pushnil(L);
		lua_setglobal(L, name);
	}
	return manifest::Sandbox::RestrictDebugLibrary(L);
}

LuaMetaDataLoader::FileLoad LuaMetaDataLoader::LoadFile(const std::string& path)
{
	fwRefContainer<vfs::Stream> stream = vfs::OpenRead(path);
	if (!stream)
	{
		m_error = kNotFound;
		return FileLoad::NotFound;
	}

	size_t length = stream->GetLength();
	if (length != vfs::Device::InvalidSize && length > kMaxFileBytes)
	{
		m_error = fmt::sprintf("Could not parse resource metadata file %s: the file is larger than %d bytes", path,
		                       kMaxFileBytes);
		return FileLoad::ParseError;
	}
	std::vector<uint8_t> bytes = stream->ReadToEnd();
	stream->Close();
	// Lua would read an editor's byte-order mark as a syntax error.
	std::string_view text = WithoutByteOrderMark({reinterpret_cast<const char*>(bytes.data()), bytes.size()});

	lua_State* L = m_luaState;
	std::string chunkName = ChunkName(path);
	// The name is stored with its @, because Lua gives it back that way in lua_Debug::source,
	// which DeclaringFile compares.
	m_chunkPaths.emplace_back(chunkName, path);
	// Mode "t" accepts source text only and refuses precompiled chunks.
	if (luaL_loadbufferx(L, text.data(), text.size(), chunkName.c_str(), "t") != LUA_OK)
	{
		m_error = "Could not parse resource metadata file " + path + ": " + ErrorText(L, -1);
		lua_pop(L, 1);
		return FileLoad::ParseError;
	}
	return FileLoad::Loaded;
}

bool LuaMetaDataLoader::RunSystemFile(const std::string& path, int results)
{
	lua_State* L = m_luaState;
	PushTraceback(L);
	const int handler = lua_gettop(L);

	bool succeeded = false;
	if (LoadFile(path) == FileLoad::Loaded)
	{
		if (lua_pcall(L, 0, results, handler) == LUA_OK)
		{
			succeeded = true;
		}
		else
		{
			m_error = "Could not execute resource metadata file " + path + ": " + ErrorText(L, -1);
			lua_pop(L, 1);
		}
	}
	// Taking out the handler moves a single result down into its slot. For the boot script that is
	// messageHandler + 1, where RunManifest looks for the function.
	lua_remove(L, handler);
	return succeeded;
}

bool LuaMetaDataLoader::RunManifest(const std::string& resourcePath, int messageHandler)
{
	lua_State* L = m_luaState;
	const int runner = messageHandler + 1;

	for (const char* fileName : kManifestNames)
	{
		const std::string path = fmt::sprintf("%s/%s", resourcePath, fileName);
		switch (LoadFile(path))
		{
			case FileLoad::NotFound:
				// Goes on to the next name. The stored not-found text does not matter if that one
				// runs, since LoadMetaData looks at m_error only after a failure.
				continue;
			case FileLoad::ParseError:
				return false;
			case FileLoad::Loaded:
				break;
		}

		// Puts a copy of the vocabulary's function under the compiled manifest, so the call is
		// runner(chunk) and the original stays in its slot.
		lua_pushvalue(L, runner);
		lua_insert(L, -2);
		if (lua_pcall(L, 1, 0, messageHandler) != LUA_OK)
		{
			m_error = "Could not execute resource metadata file " + resourcePath + "/" + fileName + ": " +
			          ErrorText(L, -1);
			lua_pop(L, 1);
			return false;
		}

		// Comparing pointers is enough, as fileName is copied from the array. The marker is added
		// only after a successful run, so a manifest that raises does not get it.
		if (fileName == kManifestNames[0])
		{
			m_component->AddMetaData("is_kezv2", "true", {});
		}
		return true;
	}
	return false;
}

std::string LuaMetaDataLoader::DeclaringFile(const lua_Debug& record) const
{
	if (record.source)
	{
		for (const auto& [chunkName, path] : m_chunkPaths)
		{
			if (chunkName == record.source)
			{
				return path;
			}
		}
	}
	return record.short_src;
}

int LuaMetaDataLoader::AddMetaDataFromLua(lua_State* L)
{
	auto* self = static_cast<LuaMetaDataLoader*>(lua_touserdata(L, lua_upvalueindex(1)));
	size_t keyLength = 0;
	size_t valueLength = 0;
	// Both checks raise a Lua error on a wrong type, and they come before any C++ object with a
	// destructor exists here. Numbers pass, converted to text.
	const char* key = luaL_checklstring(L, 1, &keyLength);
	const char* value = luaL_checklstring(L, 2, &valueLength);

	// The loader itself says whether the manifest is of the new kind.
	constexpr std::string_view kVersionKey = "is_kezv2";
	// The length is compared first, so a longer key that merely starts with these letters is kept.
	if (keyLength == kVersionKey.size() && strncasecmp(key, kVersionKey.data(), kVersionKey.size()) == 0)
	{
		return 0;
	}

	// Level 2 is the line that called the directive that called us.
	ResourceMetaDataComponent::Location location;
	lua_Debug record{};
	if (lua_getstack(L, 2, &record) && lua_getinfo(L, "Sl", &record))
	{
		location.file = self->DeclaringFile(record);
		location.line = record.currentline;
	}

	self->m_component->AddMetaData(std::string(key, keyLength), std::string(value, valueLength), location);
	return 0;
}

int LuaMetaDataLoader::WarnFromLua(lua_State* L)
{
	auto* self = static_cast<LuaMetaDataLoader*>(lua_touserdata(L, lua_upvalueindex(1)));
	const char* text = luaL_checkstring(L, 1);
	lua_Debug record{};
	if (lua_getstack(L, 2, &record) && lua_getinfo(L, "Sl", &record))
	{
		console::PrintWarning("resources", "%s:%d: %s\n", self->DeclaringFile(record), record.currentline, text);
	}
	else
	{
		console::PrintWarning("resources", "%s\n", text);
	}
	return 0;
}
}
