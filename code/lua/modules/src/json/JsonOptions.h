// The json module's per-state option store: a table in the registry under
// "lua_rapidjson" whose integer slots hold the flags word and the integer
// options. Every option is known by name; JsonOptionRow says what a name
// stands for, and setoption, getoption and the per-call options of encode
// all interpret the same table.
#pragma once

#include <cstdint>

#include "lua.h"

namespace luajson
{
enum Flag : uint64_t
{
	kPretty = 0x1,
	kSortKeys = 0x2,
	kNullIsNil = 0x4,
	kUnsigned = 0x10,
	kNanAndInf = 0x20,
	kBit32 = 0x40,
	kVectorArray = 0x80,
	kLuaFormatFloat = 0x100,
	kLuaRoundFloat = 0x200,
	kSingleLine = 0x10000,
	kEmptyTableAsArray = 0x20000,
	kWithHole = 0x40000,
};

constexpr uint64_t kDefaultFlags = kWithHole | kEmptyTableAsArray | kNanAndInf | kNullIsNil;

enum Slot : int
{
	kFlagsSlot = 1,
	kMaxDepthSlot = 2,
	kIndentCharSlot = 3,
	kIndentCountSlot = 4,
	kDecimalCountSlot = 5,
	kDecoderPresetSlot = 6,
};

enum class OptionKind
{
	Ignored,       // accepted everywhere, sets nothing
	Flag,          // one bit of the flags word
	DecoderPreset, // a preset name
	MaxDepth,
	IndentChar,
	IndentCount,
	DecimalCount,
	KeyOrder,      // per-call encoder option only
	Exception,     // per-call encoder option only
};

struct JsonOptionRow
{
	const char* name;
	OptionKind kind;
	uint64_t bit;
};

// The row of a name, or null.
const JsonOptionRow* FindOption(const char* name, size_t length);

// Pushes the option store, creating it on first use.
void PushOptionStore(lua_State* L);

// A slot of the store at `store`, or `whenEmpty`.
lua_Integer ReadSlot(lua_State* L, int store, int slot, lua_Integer whenEmpty);

enum DecoderPreset : int
{
	kPresetDefault = 0,
	kPresetExtended = 1,
};

// Lua functions of the module table.
int SetOption(lua_State* L);
int GetOption(lua_State* L);
}
