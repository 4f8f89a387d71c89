/*
 * Keeps the extension types that scripts define and runs their encoders. One registry table holds
 * both the extensions, keyed by identifier, and the associations of whole Lua types, keyed from
 * 1000 up. The value encoder asks for a value's identifier and then packs through the value's own
 * __pack or the registry entry. These paths meet in one helper that calls the script function and
 * appends its answer to the packer. The packing functions report false when no encoder exists,
 * having written nothing, so the caller can try the next way.
 */
#include "MsgpackExtensions.h"

#include <cstring>
#include <iterator>

#include "lauxlib.h"

#include "ModuleDialect.h"

namespace luamsgpack
{
namespace
{
constexpr const char* kRegistryKey = "lua_msgpack_meta";
constexpr const char* kFunctionReferenceMarker = "__kez_functionReference";
// Identifiers end at 127, so keys from 1000 up cannot collide with them.
constexpr int kTypeAssociationBase = 1000;
constexpr int kMaxAliasLookups = 5;

bool InIdentifierRange(lua_Integer identifier)
{
	return identifier >= -128 && identifier <= 127;
}

bool IsReserved(lua_Integer identifier)
{
	return identifier >= 20 && identifier <= 23;
}

// The position of the name in kTypeNames is the type code. It must agree with the codes from
// lua_type that the value encoder passes to PackByType, or associations would miss.
int CheckTypeName(lua_State* L)
{
	const char* name = luaL_checkstring(L, 1);
	for (int code = 0; code < static_cast<int>(std::size(luamodules::kTypeNames)); ++code)
	{
		if (std::strcmp(luamodules::kTypeNames[code], name) == 0)
		{
			return code;
		}
	}
	return luaL_argerror(L, 1, "Lua type");
}

lua_Integer CheckIdentifierArgument(lua_State* L, int arg, bool refuseReserved)
{
	lua_Integer identifier = luaL_checkinteger(L, arg);
	if (!InIdentifierRange(identifier))
	{
		luaL_argerror(L, arg, "Invalid extension-type identifier");
	}
	if (refuseReserved && IsReserved(identifier))
	{
		luaL_argerror(L, arg, "Reserved extension-type identifier");
	}
	return identifier;
}

// Exact integer conversion of a number; 0 when it has no integer value.
lua_Integer ExactInteger(lua_State* L, int index)
{
	int isInteger = 0;
	lua_Integer value = lua_tointegerx(L, index, &isInteger);
	return isInteger ? value : 0;
}

// Calls the function on top with (value, identifier) and appends what it
// answers: a complete encoding when the second result is true, else the
// payload of an extension value (only when `registered`).
void CallEncoder(lua_State* L, Packer* packer, int index, int identifier, bool registered)
{
	lua_pushvalue(L, index);
	lua_pushinteger(L, identifier);
	lua_call(L, 2, 2);
	// A number is refused as well, although lua_tolstring would convert one.
	if (lua_type(L, -2) != LUA_TSTRING)
	{
		luaL_error(L, "invalid encoder result from encoder <%d>", identifier);
	}
	size_t length = 0;
	const char* bytes = lua_tolstring(L, -2, &length);
	if (lua_toboolean(L, -1))
	{
		AppendBytes(packer, bytes, length);
	}
	else if (registered)
	{
		msgpack_pack_ext_with_body(&packer->writer, bytes, length, static_cast<int8_t>(identifier));
	}
	else
	{
		luaL_error(L, "unregistered extension identifier must return <encoding, true>");
	}
	// The bytes belong to the string on the stack, so the results are popped only after they have
	// been appended.
	lua_pop(L, 2);
}
}

void PushExtensionRegistry(lua_State* L)
{
	if (lua_getfield(L, LUA_REGISTRYINDEX, kRegistryKey) != LUA_TTABLE)
	{
		lua_pop(L, 1);
		lua_newtable(L);
		lua_pushvalue(L, -1);
		lua_setfield(L, LUA_REGISTRYINDEX, kRegistryKey);
	}
}

int RegisterExtension(lua_State* L, int index)
{
	// The index must not be relative to the top, because the three fields are pushed before it is
	// used again.
	luaL_checktype(L, index, LUA_TTABLE);
	lua_getfield(L, index, "__ext");
	lua_getfield(L, index, "__pack");
	lua_getfield(L, index, "__unpack");
	if (lua_type(L, -3) != LUA_TNUMBER)
	{
		luaL_argerror(L, index, "invalid extension-type identifier");
	}
	lua_Integer identifier = ExactInteger(L, -3);
	if (!InIdentifierRange(identifier))
	{
		luaL_argerror(L, index, "Invalid extension-type identifier");
	}
	if (IsReserved(identifier))
	{
		luaL_argerror(L, index, "Reserved extension-type identifier");
	}
	if (lua_type(L, -1) != LUA_TFUNCTION || lua_type(L, -2) != LUA_TFUNCTION)
	{
		luaL_argerror(L, index, "missing pack/unpack metamethods.");
	}
	// The registry is changed only after every check has passed, so a refused table leaves an
	// earlier registration in place.
	lua_pop(L, 3);
	PushExtensionRegistry(L);
	lua_pushvalue(L, index);
	lua_rawseti(L, -2, identifier);
	lua_pop(L, 1);
	return static_cast<int>(identifier);
}

std::optional<int> ExtensionIdOf(lua_State* L, int index)
{
	if (lua_type(L, index) == LUA_TTABLE)
	{
		// Raw access keeps an __index metamethod from running or faking the marker. A marked table
		// yields 10 whatever its metatable says.
		lua_pushstring(L, kFunctionReferenceMarker);
		bool marked = lua_rawget(L, index) != LUA_TNIL;
		lua_pop(L, 1);
		if (marked)
		{
			return 10;
		}
	}
	if (!lua_getmetatable(L, index))
	{
		return std::nullopt;
	}
	lua_pushstring(L, "__ext");
	lua_rawget(L, -2);
	std::optional<int> identifier;
	// The field must be of Lua's integer subtype, so 5.0 does not count as an identifier.
	if (lua_isinteger(L, -1) && InIdentifierRange(lua_tointeger(L, -1)))
	{
		identifier = static_cast<int>(lua_tointeger(L, -1));
	}
	lua_pop(L, 2);
	return identifier;
}

bool PackWithMetamethod(lua_State* L, Packer* packer, int index, int identifier, bool registered)
{
	if (!lua_getmetatable(L, index))
	{
		return false;
	}
	lua_pushstring(L, "__pack");
	lua_rawget(L, -2);
	if (lua_type(L, -1) != LUA_TFUNCTION)
	{
		lua_pop(L, 2);
		return false;
	}
	// Removes the metatable from under the function, leaving the stack as CallEncoder expects it.
	lua_remove(L, -2);
	CallEncoder(L, packer, index, identifier, registered);
	return true;
}

bool PackThroughExtension(lua_State* L, Packer* packer, int index, int identifier)
{
	luaL_checkstack(L, 5, "too many (nested) values in encoded msgpack");
	if (PackWithMetamethod(L, packer, index, identifier, true))
	{
		return true;
	}
	PushExtensionRegistry(L);
	int registry = lua_gettop(L);
	// Follows numbers from entry to entry until a table is found. Up to four aliases may precede
	// the table; two that point at each other end in the error at the fifth lookup.
	for (int lookup = 1; lookup <= kMaxAliasLookups; ++lookup)
	{
		int type = lua_rawgeti(L, registry, identifier);
		if (type == LUA_TTABLE)
		{
			lua_getfield(L, -1, "__pack");
			if (lua_type(L, -1) != LUA_TFUNCTION)
			{
				luaL_error(L, "msgpack extension type: invalid encoder");
			}
			// The identifier is the one reached through the aliases: if 30 leads to a table at 31,
			// the header carries 31.
			CallEncoder(L, packer, index, identifier, true);
			// Restores the stack to its height before the registry was pushed, whatever the
			// lookups left there.
			lua_settop(L, registry - 1);
			return true;
		}
		if (type != LUA_TNUMBER)
		{
			break;
		}
		lua_Integer alias = ExactInteger(L, -1);
		lua_pop(L, 1);
		if (alias == identifier)
		{
			luaL_error(L, "msgpack extension type: invalid encoder");
		}
		if (!InIdentifierRange(alias))
		{
			luaL_error(L, "msgpack extension type: invalid identifier");
		}
		if (lookup == kMaxAliasLookups)
		{
			luaL_error(L, "msgpack extension type: invalid identifier associations");
		}
		identifier = static_cast<int>(alias);
	}
	lua_settop(L, registry - 1);
	return false;
}

bool PackByType(lua_State* L, Packer* packer, int index, int typeCode)
{
	PushExtensionRegistry(L);
	lua_rawgeti(L, -1, kTypeAssociationBase + typeCode);
	if (lua_type(L, -1) != LUA_TNUMBER)
	{
		lua_pop(L, 2);
		return false;
	}
	// settype stores only valid identifiers; anything else was put there by hand.
	lua_Number stored = lua_tonumber(L, -1);
	lua_pop(L, 2);
	// The negated form also refuses NaN. The bounds lie just outside -128 to 127 because the cast
	// cuts toward zero, so -128.5 still gives -128.
	if (!(stored > -129.0 && stored < 128.0))
	{
		return false;
	}
	return PackThroughExtension(L, packer, index, static_cast<int>(stored));
}

int Extend(lua_State* L)
{
	RegisterExtension(L, 1);
	lua_settop(L, 1);
	return 1;
}

int ExtendGet(lua_State* L)
{
	lua_Integer identifier = CheckIdentifierArgument(L, 1, false);
	PushExtensionRegistry(L);
	// Returns the entry as stored: a table, an alias number or nil. Reserved identifiers may be
	// read, though not cleared.
	lua_rawgeti(L, -1, identifier);
	return 1;
}

int ExtendClear(lua_State* L)
{
	// The count is taken before the registry is pushed, which would otherwise pass for an
	// argument.
	int count = lua_gettop(L);
	PushExtensionRegistry(L);
	int registry = lua_gettop(L);
	for (int arg = 1; arg <= count; ++arg)
	{
		// Arguments are handled one by one, so those before a bad one are already cleared when the
		// error is raised.
		lua_Integer identifier = CheckIdentifierArgument(L, arg, true);
		lua_pushnil(L);
		lua_rawseti(L, registry, identifier);
	}
	return 0;
}

int GetType(lua_State* L)
{
	int code = CheckTypeName(L);
	PushExtensionRegistry(L);
	if (lua_rawgeti(L, -1, kTypeAssociationBase + code) == LUA_TNIL)
	{
		return 1;
	}
	// Uses the identifier on top as the key and replaces it with its registry entry, so the caller
	// gets the extension, not the number.
	lua_rawget(L, -2);
	return 1;
}

int SetType(lua_State* L)
{
	int code = CheckTypeName(L);
	lua_Integer identifier = 0;
	switch (lua_type(L, 2))
	{
		case LUA_TTABLE:
			identifier = RegisterExtension(L, 2);
			break;
		case LUA_TNUMBER:
		{
			identifier = ExactInteger(L, 2);
			PushExtensionRegistry(L);
			// An association needs an existing entry, so the extension must be registered first.
			bool registered = lua_rawgeti(L, -1, identifier) != LUA_TNIL;
			lua_pop(L, 2);
			if (!registered)
			{
				return luaL_error(L, "attempting to associate to nil msgpack extension");
			}
			break;
		}
		// Only an explicit nil removes the association. A missing argument has the type LUA_TNONE
		// and ends in the error below.
		case LUA_TNIL:
			PushExtensionRegistry(L);
			lua_pushnil(L);
			lua_rawseti(L, -2, kTypeAssociationBase + code);
			return 0;
		default:
			return luaL_argerror(L, 2, "extension identifier or extension table");
	}
	// The lookup above can also succeed on an association slot, such as 1000 plus a type code, so
	// the range still has to be checked.
	if (!InIdentifierRange(identifier))
	{
		return luaL_error(L, "msgpack extension type: invalid encoder!");
	}
	PushExtensionRegistry(L);
	lua_pushinteger(L, identifier);
	lua_rawseti(L, -2, kTypeAssociationBase + code);
	// Cuts the stack back to the arguments, so the second one is returned.
	lua_settop(L, 2);
	return 1;
}
}
