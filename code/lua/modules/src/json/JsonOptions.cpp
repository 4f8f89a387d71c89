/*
 * Keeps the json options in a registry table and gives scripts access to it by option name.
 * SetOption and GetOption both look the name up in one row table, push the store and then switch
 * on the row's kind. Boolean options share a single flags word, while the others have an integer
 * slot each. A slot stays empty until it is set, and readers supply their own default for it.
 */
#include "JsonOptions.h"

#include <cstring>
#include <iterator>

#include "lauxlib.h"

namespace luajson
{
namespace
{
constexpr const char* kStoreKey = "lua_rapidjson";

// In the order the names are compared.
constexpr JsonOptionRow kOptionRows[] = {
	{"", OptionKind::Ignored, 0},
	{"indent", OptionKind::Flag, kPretty},
	{"pretty", OptionKind::Flag, kPretty},
	{"sort_keys", OptionKind::Flag, kSortKeys},
	{"null", OptionKind::Flag, kNullIsNil},
	{"nesting", OptionKind::Ignored, 0},
	{"unsigned", OptionKind::Flag, kUnsigned},
	{"nan", OptionKind::Flag, kNanAndInf},
	{"inf", OptionKind::Flag, kNanAndInf},
	{"bit32", OptionKind::Flag, kBit32},
	{"lua_format_float", OptionKind::Flag, kLuaFormatFloat},
	{"lua_round_float", OptionKind::Flag, kLuaRoundFloat},
	{"vectorarray", OptionKind::Flag, kVectorArray},
	{"single_line", OptionKind::Flag, kSingleLine},
	{"empty_table_as_array", OptionKind::Flag, kEmptyTableAsArray},
	{"with_hole", OptionKind::Flag, kWithHole},
	{"decoder_preset", OptionKind::DecoderPreset, 0},
	{"max_depth", OptionKind::MaxDepth, 0},
	{"indent_char", OptionKind::IndentChar, 0},
	{"indent_count", OptionKind::IndentCount, 0},
	{"level", OptionKind::IndentCount, 0},
	{"decimal_count", OptionKind::DecimalCount, 0},
	{"keyorder", OptionKind::KeyOrder, 0},
	{"exception", OptionKind::Exception, 0},
};

// The position in this list is the preset number kept in the store, so it must match the
// DecoderPreset values.
constexpr const char* kPresetNames[] = {"default", "extended"};

// getoption's answers for empty slots (the encoder has its own).
constexpr lua_Integer kReportedMaxDepth = 32;
constexpr lua_Integer kReportedDecimalCount = 324;

const JsonOptionRow& CheckOption(lua_State* L)
{
	size_t length = 0;
	const char* name = luaL_checklstring(L, 1, &length);
	const JsonOptionRow* row = FindOption(name, length);
	if (row == nullptr)
	{
		// luaL_argerror does not return, so the row is not null at the dereference below.
		luaL_argerror(L, 1, lua_pushfstring(L, "invalid option '%s'", name));
	}
	return *row;
}

// The store index must be absolute: the value is pushed first, which would shift a negative index
// by one.
void StoreSlot(lua_State* L, int store, int slot, lua_Integer value)
{
	lua_pushinteger(L, value);
	lua_rawseti(L, store, slot);
}
}

const JsonOptionRow* FindOption(const char* name, size_t length)
{
	for (const JsonOptionRow& row : kOptionRows)
	{
		// Comparing lengths first keeps a prefix such as "nest" from matching "nesting", and
		// bounds the memcmp to both texts.
		if (std::strlen(row.name) == length && std::memcmp(row.name, name, length) == 0)
		{
			return &row;
		}
	}
	return nullptr;
}

void PushOptionStore(lua_State* L)
{
	if (lua_getfield(L, LUA_REGISTRYINDEX, kStoreKey) == LUA_TTABLE)
	{
		return;
	}
	lua_pop(L, 1);
	lua_createtable(L, 7, 0);
	// The registry takes this copy, and the original stays on the stack for the caller.
	lua_pushvalue(L, -1);
	lua_setfield(L, LUA_REGISTRYINDEX, kStoreKey);
}

lua_Integer ReadSlot(lua_State* L, int store, int slot, lua_Integer whenEmpty)
{
	if (lua_rawgeti(L, store, slot) == LUA_TNIL)
	{
		lua_pop(L, 1);
		return whenEmpty;
	}
	int isInteger = 0;
	// Integral floats and numeric strings convert as well: 3.0 reads as 3, while 3.5 fails.
	lua_Integer value = lua_tointegerx(L, -1, &isInteger);
	if (!isInteger)
	{
		// Raises a Lua error and does not return, so the value below is a converted one.
		luaL_error(L, lua_isnumber(L, -1) ? "number has no integer representation" : "number expected, got %s", luaL_typename(L, -1));
	}
	lua_pop(L, 1);
	return value;
}

int SetOption(lua_State* L)
{
	const JsonOptionRow& row = CheckOption(L);
	// Fills a missing second argument with nil and drops extra ones, so that the store lands at
	// index 3.
	lua_settop(L, 2);
	PushOptionStore(L);
	constexpr int store = 3;
	switch (row.kind)
	{
		case OptionKind::Flag:
		{
			luaL_checktype(L, 2, LUA_TBOOLEAN);
			auto flags = static_cast<uint64_t>(ReadSlot(L, store, kFlagsSlot, kDefaultFlags));
			// Starts from the defaults 0x60024 when the slot is empty: switching "pretty" on gives
			// 0x60025, switching "null" off gives 0x60020. Names that share a bit, such as "nan"
			// and "inf", change together.
			flags = lua_toboolean(L, 2) ? (flags | row.bit) : (flags & ~row.bit);
			StoreSlot(L, store, kFlagsSlot, static_cast<lua_Integer>(flags));
			break;
		}
		case OptionKind::DecimalCount:
		{
			lua_Integer value = luaL_checkinteger(L, 2);
			// A negative count is ignored without an error and the earlier setting stays.
			if (value >= 0)
			{
				StoreSlot(L, store, kDecimalCountSlot, value);
			}
			break;
		}
		case OptionKind::MaxDepth:
		{
			lua_Integer value = luaL_checkinteger(L, 2);
			// Zero and negative depths are ignored in the same way.
			if (value >= 1)
			{
				StoreSlot(L, store, kMaxDepthSlot, value);
			}
			break;
		}
		case OptionKind::IndentCount:
		{
			lua_Integer value = luaL_checkinteger(L, 2);
			if (value >= 0)
			{
				StoreSlot(L, store, kIndentCountSlot, value);
			}
			break;
		}
		case OptionKind::IndentChar:
			StoreSlot(L, store, kIndentCharSlot, luaL_checkinteger(L, 2));
			break;
		case OptionKind::DecoderPreset:
		{
			const char* name = luaL_checkstring(L, 2);
			// An unknown preset name raises no error and selects the default preset.
			lua_Integer preset = kPresetDefault;
			for (lua_Integer i = 0; i < static_cast<lua_Integer>(std::size(kPresetNames)); ++i)
			{
				if (std::strcmp(kPresetNames[i], name) == 0)
				{
					preset = i;
					break;
				}
			}
			StoreSlot(L, store, kDecoderPresetSlot, preset);
			break;
		}
		// These names are accepted but store nothing, and their value is not even type-checked.
		case OptionKind::Ignored:
		case OptionKind::KeyOrder:
		case OptionKind::Exception:
			break;
	}
	lua_pop(L, 1);
	return 0;
}

int GetOption(lua_State* L)
{
	const JsonOptionRow& row = CheckOption(L);
	PushOptionStore(L);
	// The arguments are not trimmed here, so the store's index depends on how many the script
	// passed.
	int store = lua_gettop(L);
	switch (row.kind)
	{
		case OptionKind::Flag:
			lua_pushboolean(L, (static_cast<uint64_t>(ReadSlot(L, store, kFlagsSlot, kDefaultFlags)) & row.bit) != 0);
			return 1;
		case OptionKind::MaxDepth:
			// An empty slot is reported as 32, and reading it does not fill it.
			lua_pushinteger(L, ReadSlot(L, store, kMaxDepthSlot, kReportedMaxDepth));
			return 1;
		case OptionKind::IndentChar:
			lua_pushinteger(L, ReadSlot(L, store, kIndentCharSlot, 0));
			return 1;
		case OptionKind::IndentCount:
			lua_pushinteger(L, ReadSlot(L, store, kIndentCountSlot, 0));
			return 1;
		case OptionKind::DecimalCount:
			lua_pushinteger(L, ReadSlot(L, store, kDecimalCountSlot, kReportedDecimalCount));
			return 1;
		case OptionKind::DecoderPreset:
		{
			lua_Integer preset = ReadSlot(L, store, kDecoderPresetSlot, kPresetDefault);
			// The number comes from a table slot, so it is range-checked before indexing; outside
			// 0 and 1 the answer is nil.
			if (preset >= 0 && preset < static_cast<lua_Integer>(std::size(kPresetNames)))
			{
				lua_pushstring(L, kPresetNames[preset]);
			}
			else
			{
				lua_pushnil(L);
			}
			return 1;
		}
		case OptionKind::Ignored:
		case OptionKind::KeyOrder:
		case OptionKind::Exception:
			break;
	}
	// Kinds without a stored value return no results at all, which differs from returning nil.
	return 0;
}
}
