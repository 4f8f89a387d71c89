// `Ostra.InvokeNative` and the sentinels and pointer values scripts pass to
// it. A call packs its Lua arguments into a native call context on the C
// stack, one 8-byte slot per value, lets the script host run the native and
// reads the results back: the native's own result, read as the chosen kind,
// then the value of every pointer argument.

#include "NativeInvocation.h"

#include "LuaDialect.h"
#include "LuaScriptRuntime.h"
#include "NativeCatalogue.h"
#include "OstraEntries.h"

#include "ArgumentKinds.h"
#include "NativeHash.h"

#include "lauxlib.h"

#include <fmt/printf.h>

#include <cstring>
#include <string>

namespace ky
{
namespace
{
// Eleven distinct addresses, the same for every runtime of the process.
const char g_sentinels[kSentinelCount] = {};

// Handed out instead of a cell when a pool has none left.
uint64_t g_spareIntegerWord;
uint64_t g_spareFloatWord;

constexpr int kMaxPointerValues = 16;
constexpr uint8_t kNoKind = 11;
constexpr size_t kPoolBytes = sizeof(PointerValueCell) * kPointerValueCellsPerPool;

struct PointerValueBuffer
{
	PointerValueCell* cells;
	int32_t count = 0;
	uint64_t values[kMaxPointerValues] = {};
	uint8_t kinds[kMaxPointerValues];
	uint8_t resultKind = kNoKind;
	bool returnResult = false;

	explicit PointerValueBuffer(PointerValueCell* base) : cells(base) { std::memset(kinds, kNoKind, sizeof(kinds)); }
};

struct NativeCall
{
	NativeCallContext context{};
	// Every slot is zeroed above, so those left unfilled hold nil.
	ArgumentRecord record;
	PointerValueBuffer pointers;

	explicit NativeCall(PointerValueCell* cells) : pointers(cells) {}

	// A full context drops further values without error.
	void Push(uint64_t value, ArgumentKind kind)
	{
		if (context.numArguments < kMaxNativeSlots)
		{
			record.Mark(context.numArguments, kind);
			context.slots[context.numArguments++] = value;
		}
	}

	void PushFloat(float value)
	{
		Push(FloatSlot(value), ArgumentKind::Float);
	}

	// `kind` is Pointer for the runtime's own cells only: an address a
	// script got elsewhere is no place for a native to write.
	void PushAddress(const void* pointer, ArgumentKind kind)
	{
		Push(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer)), kind);
	}

	void PushText(const char* text, size_t length)
	{
		int slot = context.numArguments;
		PushAddress(text, ArgumentKind::Text);
		record.MarkText(slot, length);
	}
};

int SentinelIndex(const void* pointer)
{
	auto* address = static_cast<const char*>(pointer);
	if (address >= g_sentinels && address < g_sentinels + kSentinelCount)
	{
		return static_cast<int>(address - g_sentinels);
	}
	return -1;
}

void PushLightUserdataArgument(lua_State* L, NativeCall& call, void* pointer)
{
	auto& buffer = call.pointers;
	int sentinel = SentinelIndex(pointer);
	if (sentinel >= kSentinelPointerInt && sentinel <= kSentinelPointerVector)
	{
		int width = sentinel == kSentinelPointerVector ? 3 : 1;
		if (buffer.count + width > kMaxPointerValues)
		{
			lua_pushstring(L, "too many return value arguments");
			lua_error(L);
		}
		std::memset(&buffer.values[buffer.count], 0, sizeof(uint64_t) * width);
		call.PushAddress(&buffer.values[buffer.count], ArgumentKind::Pointer);
		buffer.kinds[buffer.count] = static_cast<uint8_t>(sentinel);
		buffer.count += width;
		return;
	}
	if (sentinel == kSentinelReturnResultAnyway)
	{
		buffer.returnResult = true;
		return;
	}
	if (sentinel >= kSentinelResultInteger && sentinel <= kSentinelResultObject)
	{
		buffer.resultKind = static_cast<uint8_t>(sentinel);
		buffer.returnResult = true;
		return;
	}
	if (sentinel == kSentinelAwait)
	{
		return;
	}

	// A taken cell of the integer or float pool: its value moves into the
	// call and the cell is free again.
	auto* address = static_cast<char*>(pointer);
	auto* base = reinterpret_cast<char*>(buffer.cells);
	if (address >= base && address < base + 2 * kPoolBytes && (address - base) % sizeof(PointerValueCell) == 0)
	{
		auto* cell = reinterpret_cast<PointerValueCell*>(address);
		cell->free = 1;
		if (buffer.count >= kMaxPointerValues)
		{
			lua_pushstring(L, "too many return value arguments");
			lua_error(L);
		}
		buffer.values[buffer.count] = cell->value;
		call.PushAddress(&buffer.values[buffer.count], ArgumentKind::Pointer);
		buffer.kinds[buffer.count] = static_cast<uint8_t>((address - base) / kPoolBytes);
		buffer.count += 1;
		return;
	}
	bool spare = pointer == &g_spareIntegerWord || pointer == &g_spareFloatWord;
	call.PushAddress(pointer, spare ? ArgumentKind::Pointer : ArgumentKind::Unknown);
}

void PushLuaArgument(lua_State* L, NativeCall& call, int index);

bool IsPlainValue(int type)
{
	return type == LUA_TBOOLEAN || dialect::IsTextType(type);
}

// A table stands for the value of its "__data" field, or of its
// metatable's "__data" (called with the table when it is a function). The
// value stays on the stack until the native returns, so its text stays
// valid during the call.
void PushTableArgument(lua_State* L, NativeCall& call, int index)
{
	luaL_checkstack(L, 3, "table arguments");
	lua_pushstring(L, "__data");
	lua_rawget(L, index);
	if (IsPlainValue(lua_type(L, -1)))
	{
		PushLuaArgument(L, call, lua_gettop(L));
		return;
	}
	lua_pop(L, 1);

	if (lua_getmetatable(L, index))
	{
		lua_pushstring(L, "__data");
		lua_rawget(L, -2);
		if (lua_isfunction(L, -1))
		{
			lua_pushvalue(L, index);
			lua_call(L, 1, 1);
		}
		if (IsPlainValue(lua_type(L, -1)))
		{
			PushLuaArgument(L, call, lua_gettop(L));
			return;
		}
	}
	lua_pushstring(L, "Invalid Lua type in __data");
	lua_error(L);
}

void PushLuaArgument(lua_State* L, NativeCall& call, int index)
{
	float components[4];
	if (int count = dialect::VectorSlots(L, index, components))
	{
		for (int i = 0; i < count; ++i)
		{
			call.PushFloat(components[i]);
		}
		return;
	}
	switch (lua_type(L, index))
	{
		case LUA_TNIL:
			call.Push(0, ArgumentKind::Nil);
			return;
		case LUA_TBOOLEAN:
			call.Push(lua_toboolean(L, index) ? 1 : 0, ArgumentKind::Boolean);
			return;
		case LUA_TNUMBER:
			if (lua_isinteger(L, index))
			{
				call.Push(static_cast<uint64_t>(lua_tointeger(L, index)), ArgumentKind::Integer);
			}
			else
			{
				call.PushFloat(static_cast<float>(lua_tonumber(L, index)));
			}
			return;
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* text = lua_tolstring(L, index, &length);
			call.PushText(text, length);
			return;
		}
		case LUA_TLIGHTUSERDATA:
			PushLightUserdataArgument(L, call, lua_touserdata(L, index));
			return;
		case LUA_TTABLE:
			PushTableArgument(L, call, index);
			return;
		default:
			luaL_error(L, "Invalid Lua type: %s", luaL_typename(L, index));
	}
}

// What a call reads when the host knows no native under its hash: the host
// reports success without running anything, so the slots still hold the
// arguments and must not be read as a result.
void PushZeroResult(lua_State* L, uint8_t kind)
{
	switch (kind)
	{
		case kSentinelResultInteger:
		case kSentinelResultLong:
			lua_pushinteger(L, 0);
			return;
		case kSentinelResultFloat:
			lua_pushnumber(L, 0);
			return;
		case kSentinelResultString:
		case kSentinelResultObject:
			lua_pushnil(L);
			return;
		case kSentinelResultVector:
			dialect::PushVector3(L, 0, 0, 0);
			return;
		default:
			lua_pushboolean(L, false);
	}
}

// The native's own result, by the kind the call chose. Text and objects are
// read only from natives that hand them out; others read as integers.
void PushNativeResult(lua_State* L, LuaScriptRuntime* runtime, const NativeCall& call, uint64_t hash)
{
	const uint64_t* slots = call.context.slots;
	uint8_t kind = call.pointers.resultKind;
	if (call.context.numResults == 0)
	{
		PushZeroResult(L, kind);
		return;
	}
	if ((kind == kSentinelResultString && !NativeReturnsText(hash)) ||
	    (kind == kSentinelResultObject && !NativeReturnsObject(hash)))
	{
		kind = kNoKind;
	}

	switch (kind)
	{
		case kSentinelResultInteger:
			lua_pushinteger(L, static_cast<int32_t>(slots[0]));
			return;
		case kSentinelResultLong:
			lua_pushinteger(L, static_cast<lua_Integer>(slots[0]));
			return;
		case kSentinelResultFloat:
			lua_pushnumber(L, LowFloat(slots[0]));
			return;
		case kSentinelResultString:
		{
			auto* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(slots[0]));
			if (static_cast<uint32_t>(slots[2]) == kBinaryTextResultMarker)
			{
				lua_pushlstring(L, text, static_cast<size_t>(slots[1]));
			}
			else if (text)
			{
				lua_pushstring(L, text);
			}
			else
			{
				lua_pushnil(L);
			}
			return;
		}
		case kSentinelResultVector:
		{
			dialect::PushVector3(L, LowFloat(slots[0]), LowFloat(slots[1]), LowFloat(slots[2]));
			return;
		}
		case kSentinelResultObject:
			runtime->DecodeObjectResult(L, reinterpret_cast<const char*>(static_cast<uintptr_t>(slots[0])),
			                            static_cast<size_t>(slots[1]));
			return;
		default:
		{
			auto value = static_cast<int32_t>(slots[0]);
			if (value == 0)
			{
				lua_pushboolean(L, false);
			}
			else
			{
				lua_pushinteger(L, value);
			}
		}
	}
}

int PushPointerValues(lua_State* L, const PointerValueBuffer& buffer)
{
	int pushed = 0;
	for (int i = 0; i < buffer.count;)
	{
		switch (buffer.kinds[i])
		{
			case kSentinelPointerFloat:
				lua_pushnumber(L, LowFloat(buffer.values[i]));
				i += 1;
				break;
			case kSentinelPointerVector:
			{
				dialect::PushVector3(L, LowFloat(buffer.values[i]), LowFloat(buffer.values[i + 1]),
				                     LowFloat(buffer.values[i + 2]));
				i += 3;
				break;
			}
			default:
				lua_pushinteger(L, static_cast<int32_t>(buffer.values[i]));
				i += 1;
				break;
		}
		++pushed;
	}
	return pushed;
}

// The first free cell of the pool; null when the pool is full.
PointerValueCell* FindFreeCell(LuaScriptRuntime* runtime, int pool)
{
	PointerValueCell* cells = runtime->GetPointerValueCells() + pool * kPointerValueCellsPerPool;
	for (int i = 0; i < kPointerValueCellsPerPool; ++i)
	{
		if (cells[i].free)
		{
			return &cells[i];
		}
	}
	return nullptr;
}

// nil and userdata give a cell holding 0; anything else is read as a
// number (a missing argument is an error).
bool HoldsNoValue(lua_State* L, int index)
{
	int type = lua_type(L, index);
	return type == LUA_TNIL || type == LUA_TLIGHTUSERDATA || type == LUA_TUSERDATA;
}
}

const void* NativeSentinelAddress(NativeSentinel sentinel)
{
	return &g_sentinels[sentinel];
}

void PushNativeSentinel(lua_State* L, NativeSentinel sentinel)
{
	lua_pushlightuserdata(L, const_cast<char*>(&g_sentinels[sentinel]));
}

namespace ostra
{
int InvokeNative(lua_State* L)
{
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);

	int exact = 0;
	lua_Integer converted = lua_tointegerx(L, 1, &exact);
	uint64_t hash = exact ? NativeHashFromScript(static_cast<uint64_t>(converted)) : 0;

	OMPtr<IScriptHost> host(runtime->GetScriptHost());
	NativeCall call(runtime->GetPointerValueCells());
	call.context.nativeIdentifier = hash;

	int arguments = lua_gettop(L);
	for (int i = 2; i <= arguments; ++i)
	{
		PushLuaArgument(L, call, i);
	}

	PublishArgumentRecord(call.context.slots, &call.record);
	if (KY_FAILED(host->InvokeNative(call.context)))
	{
		char* errorText = nullptr;
		host->GetLastErrorText(&errorText);
		std::string message = fmt::sprintf("Execution of native %016llx in script host failed: %s",
		                                   static_cast<unsigned long long>(hash),
		                                   errorText && *errorText ? errorText : "Unknown");
		lua_pushlstring(L, message.data(), message.size());
		return lua_error(L);
	}

	int results = 0;
	if (call.pointers.count == 0 || call.pointers.returnResult)
	{
		PushNativeResult(L, runtime, call, hash);
		results = 1;
	}
	return results + PushPointerValues(L, call.pointers);
}

int PointerValueIntInitialized(lua_State* L)
{
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);
	PointerValueCell* cell = FindFreeCell(runtime, 0);
	if (!cell)
	{
		lua_pushlightuserdata(L, &g_spareIntegerWord);
		return 1;
	}
	// Read before the cell is taken: a refused argument leaves it free.
	uint64_t value = HoldsNoValue(L, 1) ? 0 : static_cast<uint64_t>(luaL_checkinteger(L, 1));
	cell->free = 0;
	cell->value = value;
	lua_pushlightuserdata(L, cell);
	return 1;
}

int PointerValueFloatInitialized(lua_State* L)
{
	LuaScriptRuntime* runtime = CheckCurrentLuaRuntime(L);
	PointerValueCell* cell = FindFreeCell(runtime, 1);
	if (!cell)
	{
		lua_pushlightuserdata(L, &g_spareFloatWord);
		return 1;
	}
	float value = HoldsNoValue(L, 1) ? 0.0f : static_cast<float>(luaL_checknumber(L, 1));
	cell->free = 0;
	cell->value = FloatSlot(value);
	lua_pushlightuserdata(L, cell);
	return 1;
}

int PointerValueInt(lua_State* L)
{
	PushNativeSentinel(L, kSentinelPointerInt);
	return 1;
}

int PointerValueFloat(lua_State* L)
{
	PushNativeSentinel(L, kSentinelPointerFloat);
	return 1;
}

int PointerValueVector(lua_State* L)
{
	PushNativeSentinel(L, kSentinelPointerVector);
	return 1;
}

int ReturnResultAnyway(lua_State* L)
{
	PushNativeSentinel(L, kSentinelReturnResultAnyway);
	return 1;
}

int ResultAsInteger(lua_State* L)
{
	PushNativeSentinel(L, kSentinelResultInteger);
	return 1;
}

int ResultAsLong(lua_State* L)
{
	PushNativeSentinel(L, kSentinelResultLong);
	return 1;
}

int ResultAsFloat(lua_State* L)
{
	PushNativeSentinel(L, kSentinelResultFloat);
	return 1;
}

int ResultAsString(lua_State* L)
{
	PushNativeSentinel(L, kSentinelResultString);
	return 1;
}

int ResultAsVector(lua_State* L)
{
	PushNativeSentinel(L, kSentinelResultVector);
	return 1;
}

int AwaitSentinel(lua_State* L)
{
	PushNativeSentinel(L, kSentinelAwait);
	return 1;
}
}
}
