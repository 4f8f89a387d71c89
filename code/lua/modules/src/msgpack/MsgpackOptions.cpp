// Option names, their bits and groups, as one table that setoption and
// getoption interpret; the set_* functions each replace one group from a
// list of their own.

#include "MsgpackOptions.h"

#include <cstring>
#include <span>

#include "lauxlib.h"

namespace luamsgpack
{
namespace
{
// The options are one integer in the Lua registry, so all scripts of a state share them.
constexpr const char* kOptionsKey = "lua_msgpack_flags";

enum class OptionKind
{
	Flag,          // a single bit that true sets and false clears
	Grouped,       // one of a group: true selects it alone
	BuildProperty, // read-only answer about this build
};

struct OptionRow
{
	const char* name;
	uint64_t bit;
	OptionKind kind;
	// Mask of the bits that exclude one another, the row's own included; 0 for rows outside a
	// group.
	uint64_t group;
	uint64_t whenGroupEmpty; // set when clearing leaves the group empty
	bool buildValue;
};

// In the order the names are compared.
constexpr OptionRow kOptionRows[] = {
	{"unsigned", kUnsigned, OptionKind::Flag, 0, 0, false},
	{"integer", kInteger, OptionKind::Grouped, kNumberGroup, kDouble, false},
	{"float", kFloat, OptionKind::Grouped, kNumberGroup, kDouble, false},
	{"double", kDouble, OptionKind::Grouped, kNumberGroup, kDouble, false},
	{"string_compat", kStringCompat, OptionKind::Grouped, kStringGroup, 0, false},
	{"string_binary", kStringBinary, OptionKind::Grouped, kStringGroup, 0, false},
	{"empty_table_as_array", kEmptyTableAsArray, OptionKind::Flag, 0, 0, false},
	{"without_hole", kWithoutHole, OptionKind::Grouped, kTableGroup, kWithoutHole, false},
	{"with_hole", kWithHole, OptionKind::Grouped, kTableGroup, kWithoutHole, false},
	{"always_as_map", kAlwaysAsMap, OptionKind::Grouped, kTableGroup, kWithoutHole, false},
	{"small_lua", kSmallLua, OptionKind::BuildProperty, 0, 0, false},
	{"full64bits", kFull64Bits, OptionKind::BuildProperty, 0, 0, true},
	{"long_double", kLongDouble, OptionKind::BuildProperty, 0, 0, false},
	{"sentinel", kSentinel, OptionKind::Flag, 0, 0, false},
	{"ignore_invalid", kIgnoreInvalid, OptionKind::Flag, 0, 0, false},
};

// The returned reference points into the constant table, so it stays valid after the call.
const OptionRow& CheckOptionName(lua_State* L)
{
	const char* name = luaL_checkstring(L, 1);
	for (const OptionRow& row : kOptionRows)
	{
		if (std::strcmp(row.name, name) == 0)
		{
			return row;
		}
	}
	luaL_argerror(L, 1, lua_pushfstring(L, "invalid option '%s'", name));
	return kOptionRows[0]; // not reached: luaL_argerror raises
}

struct ModeRow
{
	const char* name;
	uint64_t bits;
	// Bits outside the group that contradict the mode: always_as_map also turns off
	// empty_table_as_array.
	uint64_t alsoClears;
};

struct ModeList
{
	std::span<const ModeRow> rows;
	uint64_t group;
};

// The row "string" has no bits: choosing it empties the group, which StringFamilyOf reads as the
// str family.
constexpr ModeRow kStringModes[] = {{"string", 0, 0}, {"string_compat", kStringCompat, 0}, {"string_binary", kStringBinary, 0}};
constexpr ModeRow kArrayModes[] = {{"without_hole", kWithoutHole, 0}, {"with_hole", kWithHole, 0}, {"always_as_map", kAlwaysAsMap, kEmptyTableAsArray}};
constexpr ModeRow kIntegerModes[] = {{"signed", 0, 0}, {"unsigned", kUnsigned, 0}};
constexpr ModeRow kNumberModes[] = {{"float", kFloat, 0}, {"double", kDouble, 0}};

int SetMode(lua_State* L, const ModeList& list)
{
	const char* name = luaL_checkstring(L, 1);
	for (const ModeRow& row : list.rows)
	{
		if (std::strcmp(row.name, name) == 0)
		{
			uint64_t options = ReadOptions(L);
			// Clearing comes before setting, so exactly the row's bits remain in the group and
			// unrelated options keep their values.
			options = (options & ~list.group & ~row.alsoClears) | row.bits;
			WriteOptions(L, options);
			return 0;
		}
	}
	return luaL_argerror(L, 1, lua_pushfstring(L, "invalid option '%s'", name));
}
}

uint64_t ReadOptions(lua_State* L)
{
	lua_getfield(L, LUA_REGISTRYINDEX, kOptionsKey);
	// A missing or non-integer entry counts as the defaults.
	uint64_t options = lua_isinteger(L, -1) ? static_cast<uint64_t>(lua_tointeger(L, -1)) : kDefaultOptions;
	lua_pop(L, 1);
	return options;
}

void WriteOptions(lua_State* L, uint64_t options)
{
	lua_pushinteger(L, static_cast<lua_Integer>(options));
	lua_setfield(L, LUA_REGISTRYINDEX, kOptionsKey);
}

int SetOption(lua_State* L)
{
	const OptionRow& row = CheckOptionName(L);
	uint64_t options = ReadOptions(L);
	switch (row.kind)
	{
		// Build properties cannot be changed. The call is accepted without checking the second
		// argument, and the same options are written back.
		case OptionKind::BuildProperty:
			break;
		case OptionKind::Flag:
			luaL_checktype(L, 2, LUA_TBOOLEAN);
			options = lua_toboolean(L, 2) ? (options | row.bit) : (options & ~row.bit);
			break;
		case OptionKind::Grouped:
			luaL_checktype(L, 2, LUA_TBOOLEAN);
			if (lua_toboolean(L, 2))
			{
				// Empties the group first, so turning on "float" also turns off "integer" and
				// "double".
				options = (options & ~row.group) | row.bit;
			}
			else
			{
				options &= ~row.bit;
				// Number and table groups must not stay empty: turning off "float" brings back
				// "double", and turning off "double" itself leaves it on. The string group has 0
				// here and may stay empty.
				if ((options & row.group) == 0)
				{
					options |= row.whenGroupEmpty;
				}
			}
			break;
	}
	WriteOptions(L, options);
	return 0;
}

int GetOption(lua_State* L)
{
	const OptionRow& row = CheckOptionName(L);
	if (row.kind == OptionKind::BuildProperty)
	{
		lua_pushboolean(L, row.buildValue);
		return 1;
	}
	uint64_t options = ReadOptions(L);
	// With no bit of the group set, the answer comes from the default options instead of the
	// stored ones.
	if (row.kind == OptionKind::Grouped && (options & row.group) == 0)
	{
		options = kDefaultOptions;
	}
	lua_pushboolean(L, (options & row.bit) != 0);
	return 1;
}

int SetStringMode(lua_State* L)
{
	return SetMode(L, {kStringModes, kStringGroup});
}

int SetArrayMode(lua_State* L)
{
	return SetMode(L, {kArrayModes, kTableGroup});
}

int SetIntegerMode(lua_State* L)
{
	// The group is the single unsigned bit, so "signed" clears it and the choice between integer,
	// float and double is untouched.
	return SetMode(L, {kIntegerModes, kUnsigned});
}

int SetNumberMode(lua_State* L)
{
	return SetMode(L, {kNumberModes, kNumberGroup});
}
}
