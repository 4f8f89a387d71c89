// The mode, state and option tables and the one reader of each. An option
// row says where the Lua state's configuration keeps it (the option word
// for booleans, an integer key otherwise), its bounds and the text raised
// outside them; the object's copy of an integer or text option is reached
// through OptionField.

#include "LmprofSettings.h"

#include "Lmprof.h"

#include "lauxlib.h"

#include <cinttypes>
#include <cstring>
#include <limits>

namespace ky::lmprof
{
namespace
{
struct NamedBit
{
	const char* name;
	uint32_t bit;
};

// In the order names are matched, which is also the order get_mode reports.
constexpr NamedBit kModes[] = {
	{ "", 0 },
	{ "time", mode::kTime },
	{ "instrument", mode::kInstrument },
	{ "memory", mode::kMemory },
	{ "trace", mode::kTrace },
	{ "lines", mode::kLines },
	{ "sample", mode::kSample },
	{ "single_thread", mode::kSingleThread },
};

// kStarting, which Activate sets while it installs the hooks, has no row here, so CheckStateName
// raises the invalid option error for it as for an unknown name.
constexpr NamedBit kStates[] = {
	{ "persistent", state::kPersistent },
	{ "running", state::kRunning },
	{ "error", state::kError },
	{ "ignore_alloc", state::kIgnoreAlloc },
	{ "ignore_next", state::kIgnoreNext },
	{ "restore_gc", state::kRestoreGc },
};

enum class Kind : uint8_t
{
	Boolean,
	Integer,
	Text,
};

// The largest lua_Integer. Rows that accept every integer use it as the maximum and -kNoBound - 1,
// the smallest lua_Integer, as the minimum, so the range test in CheckInteger can't fail for them.
constexpr lua_Integer kNoBound = std::numeric_limits<lua_Integer>::max();

// A Boolean row needs only name, bit and kind; it is stored as one bit of the option word and
// never looks at configKey. A row may leave rangeError null only when its bounds cover all
// integers, because CheckInteger hands the text straight to luaL_error as the format.
struct OptionRow
{
	const char* name;
	uint32_t bit;
	Kind kind;
	// registry["lmprof"] key of an integer or text option.
	int configKey = 0;
	lua_Integer minimum = 0;
	lua_Integer maximum = 0;
	// Raised outside the bounds, with the maximum as its argument.
	const char* rangeError = nullptr;
};

constexpr lua_Integer kThresholdLimit = 1048576;

constexpr OptionRow kOptions[] = {
	{ "disable_gc", option::kDisableGc, Kind::Boolean },
	{ "reinit_clock", option::kReinitClock, Kind::Boolean },
	{ "micro", option::kMicro, Kind::Boolean },
	{ "instructions", option::kInstructions, Kind::Integer, config::kInstructions, 1, kNoBound,
	  "instruction count less-than/equal to zero" },
	{ "load_stack", option::kLoadStack, Kind::Boolean },
	{ "mismatch", option::kMismatch, Kind::Boolean },
	{ "compress_graph", option::kCompressGraph, Kind::Boolean },
	{ "gc_count", option::kGcCount, Kind::Boolean },
	{ "verbose", option::kVerbose, Kind::Boolean },
	{ "output_string", option::kOutputString, Kind::Boolean },
	{ "line_freq", option::kLineFrequency, Kind::Boolean },
	{ "hash_size", option::kHashSize, Kind::Integer, config::kHashSize, 1, 1031,
	  "hashtable size is less-than/equal to zero" },
	{ "counter_freq", option::kCounterFrequency, Kind::Integer, config::kCounterFrequency, -kNoBound - 1, kNoBound },
	{ "ignore_yield", option::kIgnoreYield, Kind::Boolean },
	{ "process", option::kProcess, Kind::Integer, config::kProcess, -kNoBound - 1, kNoBound },
	{ "url", option::kUrl, Kind::Text, config::kUrl },
	{ "name", option::kName, Kind::Text, config::kName },
	{ "draw_frame", option::kDrawFrame, Kind::Boolean },
	{ "split", option::kSplit, Kind::Boolean },
	{ "tracing", option::kTracing, Kind::Boolean },
	{ "page_limit", option::kPageLimit, Kind::Integer, config::kPageLimit, -kNoBound - 1, kNoBound },
	{ "compress", option::kCompress, Kind::Boolean },
	// Compared as unsigned: negative values are outside too.
	{ "threshold", option::kThreshold, Kind::Integer, config::kThreshold, 0, kThresholdLimit,
	  "threshold not within [0, %d]" },
};

// Serves the state and the option table alike: it needs nothing from a row but a `name` member.
// The match is exact and case-sensitive, and the result refers to a static table row, so it stays
// valid for the life of the program.
template<typename Row, size_t N>
const Row& CheckName(lua_State* L, int arg, const Row (&rows)[N])
{
	const char* name = luaL_checkstring(L, arg);
	for (const Row& row : rows)
	{
		if (std::strcmp(row.name, name) == 0)
		{
			return row;
		}
	}
	// luaL_argerror leaves by raising a Lua error and does not come back, so a caller never gets a
	// row for an unknown name.
	luaL_argerror(L, arg, lua_pushfstring(L, "invalid option '%s'", name));
	__builtin_unreachable();
}

// The option's integer value at `arg`, checked against its bounds.
lua_Integer CheckInteger(lua_State* L, int arg, const OptionRow& row)
{
	lua_Integer value = luaL_checkinteger(L, arg);
	// Both bounds are inclusive. For threshold, 1048576 passes, while 1048577 and -1 raise
	// "threshold not within [0, 1048576]".
	if (value < row.minimum || value > row.maximum)
	{
		luaL_error(L, row.rangeError, static_cast<int>(row.maximum));
	}
	return value;
}

// The object's copy of an integer option.
struct OptionField
{
	// Expects a value that CheckInteger has already passed; nothing is tested again here. A new
	// integer option needs a case here and in Get as well as its row in kOptions, otherwise it is
	// dropped without an error.
	static void Set(State& S, uint32_t bit, lua_Integer value)
	{
		switch (bit)
		{
		case option::kInstructions:
			S.instructions = static_cast<int32_t>(value);
			break;
		case option::kHashSize:
			S.hashSize = static_cast<uint64_t>(value);
			break;
		case option::kThreshold:
			S.threshold = static_cast<uint64_t>(value);
			break;
		case option::kPageLimit:
			S.pageLimit = static_cast<uint64_t>(value);
			break;
		case option::kCounterFrequency:
			S.counterFrequency = value;
			break;
		case option::kProcess:
			// While a profile runs, only the configured copy changes, so its events keep one
			// process id. ClearSingleton moves the new id into `now` for the next run of a
			// persistent object.
			S.configuredProcessId = static_cast<uint64_t>(value);
			// A profile not yet started writes the new id from its first event.
			if (!S.Has(state::kRunning))
			{
				S.now.processId = S.configuredProcessId;
			}
			break;
		default:
			break;
		}
	}

	static lua_Integer Get(const State& S, uint32_t bit)
	{
		switch (bit)
		{
		case option::kInstructions:
			return S.instructions;
		case option::kHashSize:
			return static_cast<lua_Integer>(S.hashSize);
		case option::kThreshold:
			return static_cast<lua_Integer>(S.threshold);
		case option::kPageLimit:
			return static_cast<lua_Integer>(S.pageLimit);
		case option::kCounterFrequency:
			return S.counterFrequency;
		case option::kProcess:
			return static_cast<lua_Integer>(S.configuredProcessId);
		default:
			return 0;
		}
	}

	// A template so that a const State gives a const reference and the setter a writable one. Any
	// bit other than kUrl selects the name, so callers must come from a Kind::Text row.
	template<typename StateRef>
	static auto& Text(StateRef& S, uint32_t bit)
	{
		return bit == option::kUrl ? S.url : S.name;
	}
};

// Reads the defaults without changing the stack. Until a script sets a boolean option nothing is
// stored, and option::kDefaults stands in for the missing word.
uint32_t StoredOptionWord(lua_State* L)
{
	luaL_getsubtable(L, LUA_REGISTRYINDEX, "lmprof");
	lua_rawgeti(L, -1, config::kOptions);
	uint32_t word = lua_isnil(L, -1) ? option::kDefaults : static_cast<uint32_t>(luaL_checkinteger(L, -1));
	lua_pop(L, 2);
	return word;
}
}

uint32_t ReadModeList(lua_State* L, int first, uint32_t extra, bool check)
{
	uint32_t word = extra;
	// The second condition runs the loop once even when no mode was given. luaL_optstring then
	// yields "", which matches the first row with bit 0, so the result is just `extra`.
	for (int arg = first; arg <= lua_gettop(L) || arg == first; ++arg)
	{
		const char* name = luaL_optstring(L, arg, "");
		const NamedBit* match = nullptr;
		for (const NamedBit& row : kModes)
		{
			if (std::strcmp(row.name, name) == 0)
			{
				match = &row;
				break;
			}
		}
		if (!match)
		{
			luaL_argerror(L, arg, lua_pushfstring(L, "invalid option '%s'", name));
		}
		word |= match->bit;
	}
	if (!check)
	{
		return word;
	}
	// lines and single_thread only refine a measurement. With `check`, a list of nothing but these
	// two is refused, unless `extra` brings in a measuring bit.
	constexpr uint32_t measuring = mode::kTime | mode::kInstrument | mode::kSample | mode::kMemory | mode::kTrace;
	if (!(word & measuring))
	{
		luaL_error(L, "Invalid profiler mode");
	}
	if ((word & mode::kTime) && (word & (measuring & ~mode::kTime)))
	{
		luaL_error(L, "MODE_TIME cannot be paired with other modes");
	}
	// Sampling counts as such only without instrument: "sample", "memory" raises the error below,
	// while "sample", "instrument", "memory" passes. InstallHooks picks SampleHook by the same
	// test when the profile has no trace or callback.
	bool sampling = (word & mode::kSample) && !(word & mode::kInstrument);
	if (sampling && (word & mode::kMemory))
	{
		luaL_error(L, "memory mode cannot be enabled when in sampling mode");
	}
	if (sampling && (word & mode::kLines))
	{
		luaL_error(L, "line mode cannot be enabled when in sampling mode");
	}
	return word;
}

int PushModeNames(lua_State* L, uint32_t modeWord)
{
	int count = 0;
	for (const NamedBit& row : kModes)
	{
		// The row with bit 0 would never match the word anyway; the test keeps the empty name out
		// explicitly. At most seven names are pushed.
		if (row.bit && (modeWord & row.bit))
		{
			lua_pushstring(L, row.name);
			++count;
		}
	}
	return count;
}

uint32_t CheckStateName(lua_State* L, int arg)
{
	return CheckName(L, arg, kStates).bit;
}

// Changes only the registry defaults. A profiler object copies them in InitializeState, so one
// that already exists keeps its own values.
void SetConfigOption(lua_State* L)
{
	const OptionRow& row = CheckName(L, 1, kOptions);
	luaL_getsubtable(L, LUA_REGISTRYINDEX, "lmprof");
	int table = lua_gettop(L);
	switch (row.kind)
	{
	case Kind::Boolean:
	{
		luaL_checktype(L, 2, LUA_TBOOLEAN);
		// Read, change one bit, write back: the first boolean set also stores the defaults of all
		// the others, since StoredOptionWord starts from kDefaults when nothing is there.
		uint32_t word = StoredOptionWord(L);
		word = lua_toboolean(L, 2) ? (word | row.bit) : (word & ~row.bit);
		lua_pushinteger(L, word);
		lua_rawseti(L, table, config::kOptions);
		break;
	}
	case Kind::Integer:
		lua_pushinteger(L, CheckInteger(L, 2, row));
		lua_rawseti(L, table, row.configKey);
		break;
	case Kind::Text:
		// This also turns a number at index 2 into a string in place, so the value pushed next is
		// a real string. ConfigText accepts nothing but the string type when it reads it back.
		luaL_checkstring(L, 2);
		lua_pushvalue(L, 2);
		lua_rawseti(L, table, row.configKey);
		break;
	}
	lua_settop(L, table - 1);
}

// An integer or text option that was never set comes back as nil; the fallbacks live in
// InitializeState, not here.
int GetConfigOption(lua_State* L)
{
	const OptionRow& row = CheckName(L, 1, kOptions);
	if (row.kind == Kind::Boolean)
	{
		lua_pushboolean(L, (StoredOptionWord(L) & row.bit) != 0);
		return 1;
	}
	luaL_getsubtable(L, LUA_REGISTRYINDEX, "lmprof");
	lua_rawgeti(L, -1, row.configKey);
	lua_remove(L, -2);
	return 1;
}

void SetStateOption(lua_State* L, State* S)
{
	const OptionRow& row = CheckName(L, 2, kOptions);
	switch (row.kind)
	{
	case Kind::Boolean:
		luaL_checktype(L, 3, LUA_TBOOLEAN);
		S->options = lua_toboolean(L, 3) ? (S->options | row.bit) : (S->options & ~row.bit);
		break;
	case Kind::Integer:
		OptionField::Set(*S, row.bit, CheckInteger(L, 3, row));
		break;
	case Kind::Text:
	{
		auto& text = OptionField::Text(*S, row.bit);
		// Cleared before the type is looked at, so nil or any value that is neither string nor
		// number removes the text instead of raising an error.
		text.reset();
		if (lua_type(L, 3) == LUA_TSTRING || lua_type(L, 3) == LUA_TNUMBER)
		{
			text = lua_tostring(L, 3);
		}
		break;
	}
	}
}

int GetStateOption(lua_State* L, const State* S)
{
	const OptionRow& row = CheckName(L, 2, kOptions);
	switch (row.kind)
	{
	case Kind::Boolean:
		lua_pushboolean(L, (S->options & row.bit) != 0);
		break;
	case Kind::Integer:
		lua_pushinteger(L, OptionField::Get(*S, row.bit));
		break;
	case Kind::Text:
	{
		const auto& text = OptionField::Text(*S, row.bit);
		// An unset text reads as an empty string here, where GetConfigOption gives nil.
		lua_pushstring(L, text ? text->c_str() : "");
		break;
	}
	}
	return 1;
}
}
