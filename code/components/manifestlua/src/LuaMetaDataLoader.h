#pragma once

// Reads a resource's manifest by running it in a fresh state of the Lua
// dialect. The vocabulary (ostra:/scripting/resource_init.lua) runs first and
// returns the function that runs the compiled manifest; every directive ends
// in a call of the global AddMetaData, which stores one entry with the line
// that declared it. Nothing survives a load but the last error text.
//
// Used by the thread that loads the resource, one load at a time.

#include "ResourceMetaDataComponent.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

struct lua_State;
struct lua_Debug;

namespace ky
{
class LuaMetaDataLoader final : public ResourceMetaDataLoader
{
public:
	std::optional<std::string> LoadMetaData(ResourceMetaDataComponent* component,
	                                        const std::string& resourcePath) override;

private:
	enum class FileLoad
	{
		Loaded,
		NotFound,
		ParseError,
	};

	// Leaves the compiled chunk on the stack when it returns Loaded; stores
	// the error text otherwise.
	FileLoad LoadFile(const std::string& path);

	// Runs a file of the server's own with its own traceback handler; its
	// results stay on the stack on success.
	bool RunSystemFile(const std::string& path, int results);

	// Tries kymanifest.lua, then __resource.lua; the vocabulary's function
	// sits just above the message handler.
	bool RunManifest(const std::string& resourcePath, int messageHandler);

	bool CallProtected(int (*function)(lua_State*));

	// The path of the file a declaration came from: the file behind its
	// chunk name, or Lua's short source for any other chunk.
	std::string DeclaringFile(const lua_Debug& record) const;

	static int OpenLibraries(lua_State* L);
	static int SealGlobals(lua_State* L);
	static int AddMetaDataFromLua(lua_State* L);
	// ManifestWarning(text): a warning naming the manifest line that called
	// the directive that called it.
	static int WarnFromLua(lua_State* L);

	// Owned only during one LoadMetaData call, null otherwise.
	lua_State* m_luaState = nullptr;
	std::optional<std::string> m_error;
	// Not owned; set at the start of each load.
	ResourceMetaDataComponent* m_component = nullptr;
	// Chunk names given during this load, with the paths they stand for.
	std::vector<std::pair<std::string, std::string>> m_chunkPaths;
};
}
