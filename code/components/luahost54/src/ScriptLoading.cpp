// Which files the runtime takes, and how a file is read, passed through the
// resources' load-script hooks, compiled and run: resource files start as
// script threads, system files (natives, boot scripts) run directly in the
// main state. Also the natives loader, `Ostra.LoadNative` and the debugger
// hooks that depend on loading.

#include "LuaDialect.h"
#include "LuaScriptRuntime.h"
#include "NativesArchive.h"
#include "OstraEntries.h"
#include "RuntimeEntryScope.h"
#include "ScriptDebugListener.h"
#include "ScriptPrint.h"
#include "ScriptStream.h"
#include "ScriptThreads.h"

#include "Resource.h"
#include "ResourceManager.h"

#include "NameHash.h"

#include "lauxlib.h"
#include "lobject.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>
#include <vector>

namespace ky
{
namespace
{
constexpr const char* kSystemScriptFolder = "ostra:/scripting/lua/";

// State for ReadWholeChunk, which gives lua_load the whole buffer in one piece. The bytes are
// borrowed and must outlive the load.
struct ChunkReader
{
	const char* bytes;
	size_t length;
	bool done = false;
};

const char* ReadWholeChunk(lua_State*, void* data, size_t* size)
{
	auto* reader = static_cast<ChunkReader*>(data);
	// lua_load may ask again until it gets nothing, so the second call has to report the end.
	if (reader->done)
	{
		*size = 0;
		return nullptr;
	}
	reader->done = true;
	*size = reader->length;
	return reader->bytes;
}

// The main chunk of a resource file runs as a script thread started at once.
int StartChunkAsThread(lua_State* L)
{
	// The upvalue is the compiled chunk that LoadHostScript closed over; clearing the stack first
	// leaves it as the sole argument.
	lua_settop(L, 0);
	lua_pushvalue(L, lua_upvalueindex(1));
	ostra::CreateThreadNow(L);
	return 0;
}

// Reads the stub text of a native; false when it cannot be read.
bool ReadNativeStub(LuaScriptRuntime* runtime, uint32_t hash, std::vector<char>* bytes)
{
	// The hash is eight hex digits, padded with zeros: 0x1a2b asks for 0x00001a2b.lua in the
	// natives directory.
	std::string path = fmt::sprintf("%s0x%08x.lua", runtime->GetNativesDirectory(), hash);
	OMPtr<kyIStream> stream;
	if (KY_FAILED(runtime->GetScriptHost()->OpenSystemFile(path.data(), stream.GetAddressOf())))
	{
		return false;
	}
	return KY_SUCCEEDED(ReadStream(stream.GetRef(), bytes));
}
}

int32_t LuaScriptRuntime::HandlesFile(char* scriptFile, IScriptHostWithResourceData* metadata)
{
	if (!scriptFile || !metadata || !std::strstr(scriptFile, ".lua"))
	{
		return 0;
	}
	int32_t entries = 0;
	char key[] = "lua54";
	metadata->GetNumResourceMetaData(key, &entries);
	// Where kRunsLua54Resources is true, one lua54 entry gives 1 and none gives 0; where it is
	// false the answers swap, so a given resource suits just one of the two settings.
	return (entries > 0) == dialect::kRunsLua54Resources ? 1 : 0;
}

bool LuaScriptRuntime::AsksForTypedNatives() const
{
	if (!m_resourceData)
	{
		return false;
	}
	for (const char* key : {"is_kezv2", "use_experimental_kyv2_oal"})
	{
		int32_t entries = 0;
		std::string field = key;
		if (KY_FAILED(m_resourceData->GetNumResourceMetaData(field.data(), &entries)) || entries <= 0)
		{
			return false;
		}
	}
	return true;
}

result_t LuaScriptRuntime::LoadFile(char* scriptFile)
{
	return RunScriptFile(scriptFile ? scriptFile : "", Loader::Host);
}

result_t LuaScriptRuntime::RunScriptFile(const std::string& name, Loader loader)
{
	if (!m_state)
	{
		return KY_E_INVALIDARG;
	}
	RuntimeEntryScope scope(this);
	lua_State* L = m_state;
	int top = lua_gettop(L);

	int handler = 0;
	if (m_tracebackFunction)
	{
		// The handler must sit below the chunk, as lua_pcall takes its stack index: on an empty
		// stack it is 1 and the chunk 2. Index 0 means no handler.
		lua_pushcfunction(L, m_tracebackFunction);
		handler = lua_gettop(L);
	}

	// On success either loader leaves one function on top of the stack, which the lua_pcall below
	// runs without arguments.
	result_t loaded = loader == Loader::Host ? LoadHostScript(name) : LoadSystemScript(name);
	if (KY_FAILED(loaded))
	{
		lua_settop(L, top);
		return loaded;
	}

	if (lua_pcall(L, 0, 0, handler) != LUA_OK)
	{
		ScriptPrint("Error loading script %s in resource %s: %s\n", name, GetResourceName(), ErrorValueText(L, L));
		lua_settop(L, top);
		return KY_E_INVALIDARG;
	}
	lua_settop(L, top);
	return KY_S_OK;
}

result_t LuaScriptRuntime::LoadHostScript(const std::string& name)
{
	OMPtr<kyIStream> stream;
	std::string fileName = name;
	result_t opened = m_scriptHost->OpenHostFile(fileName.data(), stream.GetAddressOf());
	if (KY_FAILED(opened))
	{
		return opened;
	}

	// In a resource called chat, client.lua becomes @chat/client.lua, while @lib/init.lua already
	// names its resource and stays as it is.
	std::string scriptName = !name.empty() && name[0] == '@' ? name : "@" + GetResourceName() + "/" + name;
	result_t parsed = ParseScript(stream.GetRef(), scriptName);
	if (KY_FAILED(parsed))
	{
		return parsed;
	}
	// Takes the parsed function off the stack and puts a closure over it in its place, so running
	// the result starts a thread.
	lua_pushcclosure(m_state, &StartChunkAsThread, 1);
	return KY_S_OK;
}

result_t LuaScriptRuntime::LoadSystemScript(const std::string& name)
{
	OMPtr<kyIStream> stream;
	std::string fileName = name;
	result_t opened = m_scriptHost->OpenSystemFile(fileName.data(), stream.GetAddressOf());
	if (KY_FAILED(opened))
	{
		return opened;
	}
	return ParseScript(stream.GetRef(), name);
}

result_t LuaScriptRuntime::ParseScript(kyIStream* stream, const std::string& name)
{
	std::vector<char> bytes;
	result_t read = ReadStream(stream, &bytes);
	if (KY_FAILED(read))
	{
		return read;
	}

	// "@resource/file" names the resource whose hooks see the bytes first.
	size_t slash = name.find('/');
	// For @chat/client.lua the slash is at 5, so characters 1 to 4 give chat. The natives loader's
	// path does not begin with @ and skips this step.
	if (name.size() > 1 && name[0] == '@' && slash != std::string::npos)
	{
		ResourceManager* manager = ResourceManager::GetCurrent(true);
		auto named = manager ? manager->GetResource(name.substr(1, slash - 1), true) : fwRefContainer<Resource>();
		if (named.GetRef())
		{
			named->OnScriptSourceLoading(&bytes);
		}
	}
	if (Resource* own = GetResource())
	{
		own->OnScriptSourceLoading(&bytes);
	}

	// Taken before the terminator is added, so Lua does not read the zero as part of the script.
	size_t length = bytes.size();
	bytes.push_back('\0');
	ChunkReader reader{bytes.data(), length};
	// Lua drops one leading @ from a chunk name in its messages, so @chat/client.lua is shown with
	// its own @ intact.
	std::string chunkName = "@" + name;
	if (lua_load(m_state, &ReadWholeChunk, &reader, chunkName.c_str(), nullptr) != LUA_OK)
	{
		ScriptPrint("Error parsing script %s in resource %s: %s\n", name, GetResourceName(),
		            ErrorValueText(m_state, m_state));
		lua_pop(m_state, 1);
		return KY_E_INVALIDARG;
	}

	if (m_debugListener)
	{
		ReportActiveLines(name);
	}
	return 1;
}

void LuaScriptRuntime::ReportActiveLines(const std::string& scriptName)
{
	auto it = m_scriptIdentifiers.find(scriptName);
	if (it == m_scriptIdentifiers.end())
	{
		return;
	}

	lua_State* L = m_state;
	int count = 0;
	if (lua_isfunction(L, -1) && !lua_iscfunction(L, -1))
	{
		const auto* closure = static_cast<const LClosure*>(lua_topointer(L, -1));
		count = lua_pushprotos(L, closure->p);
	}

	nlohmann::json lines = nlohmann::json::array();
	for (int i = 0; i < count; ++i)
	{
		lua_Debug info;
		// The > option pops the function and L pushes its table of active lines, so each round
		// uses up one function and the compiled chunk ends up on top again.
		lua_getinfo(L, ">L", &info);
		lua_pushnil(L);
		while (lua_next(L, -2) != 0)
		{
			lua_pop(L, 1);
			lines.push_back(static_cast<int32_t>(lua_tointeger(L, -1) - 1));
		}
		lua_pop(L, 1);
	}

	std::string text = lines.dump();
	static_cast<IScriptDebugEventListener*>(m_debugListener.GetRef())->OnScriptLoaded(it->second, text.c_str());
}

result_t LuaScriptRuntime::RunNativesLoader(const std::string& nativesFile)
{
	std::string file = nativesFile;
	if (NativesArchiveAvailable())
	{
		// Drops a four-character extension: natives_server.lua gives nativesLua:/natives_server/.
		// The directory is set before the script runs, so that LoadNative calls made by it find
		// the stubs.
		m_nativesDirectory = "nativesLua:/" + nativesFile.substr(0, nativesFile.size() - 4) + "/";
		file = "natives_loader.lua";
	}
	result_t result = RunScriptFile(kSystemScriptFolder + file, Loader::System);
	return KY_FAILED(result) ? result : KY_S_OK;
}

result_t LuaScriptRuntime::SetDebugEventListener(kyIBase* listener)
{
	m_debugListener = OMPtr<kyIBase>(listener);
	return KY_S_OK;
}

result_t LuaScriptRuntime::SetScriptIdentifier(char* fileName, int32_t scriptId)
{
	// The name must match what ParseScript receives, such as @chat/client.lua, and be set before
	// that script loads, as lines are reported at no other time. A repeated name takes the new id.
	m_scriptIdentifiers[fileName ? fileName : ""] = scriptId;
	return KY_S_OK;
}

namespace ostra
{
int LoadNative(lua_State* L)
{
	const char* name = luaL_checklstring(L, 1, nullptr);
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);

	// The stubs are named by the exact hash of the name up to its first zero
	// byte, with no case folding.
	uint32_t hash = HashName(name, NameCase::AsWritten);
	auto& missing = runtime->GetMissingNatives();
	// A hash once recorded as missing answers nil from then on without another lookup.
	if (missing.count(hash) != 0)
	{
		lua_pushnil(L);
		return 1;
	}
	// The lookup and the host's file calls may throw; the Lua error is raised
	// only after every C++ object of the attempt is gone, since it unwinds
	// past them.
	enum class Outcome
	{
		Wrapper,
		Stub,
		Missing,
		Failed
	};
	Outcome outcome = Outcome::Missing;
	lua_CFunction wrapper = nullptr;
	{
		std::vector<char> stub;
		std::string failure;
		try
		{
			if (runtime->AsksForTypedNatives())
			{
				wrapper = dialect::FindTypedNative(name);
			}
			if (wrapper)
			{
				outcome = Outcome::Wrapper;
			}
			else if (ReadNativeStub(runtime, hash, &stub))
			{
				outcome = Outcome::Stub;
			}
			else
			{
				// Recorded only after both lookups came up empty; a thrown exception leaves no
				// entry, so a later call tries again.
				missing.insert(hash);
			}
		}
		catch (const std::exception& error)
		{
			outcome = Outcome::Failed;
			failure = error.what();
		}
		catch (...)
		{
			outcome = Outcome::Failed;
			failure = "Unknown exception handled!";
		}
		if (outcome == Outcome::Stub)
		{
			// Lua copies the text, so the vector can go at the end of this block.
			lua_pushlstring(L, stub.data(), stub.size());
		}
		else if (outcome == Outcome::Failed)
		{
			lua_pushlstring(L, failure.data(), failure.size());
		}
	}
	switch (outcome)
	{
	case Outcome::Wrapper:
		lua_pushcfunction(L, wrapper);
		return 1;
	case Outcome::Stub:
		return 1;
	case Outcome::Missing:
		lua_pushnil(L);
		return 1;
	case Outcome::Failed:
		break;
	}
	return lua_error(L);
}
}
}
