// The conversions between Lua values and native call context slots that
// every typed wrapper follows.

#include "TypedNativeWrapper.h"

#include "LuaScriptRuntime.h"
#include "NativeHash.h"

#include "LuaMsgpack.h"
#include "orbicle.h"

#include <cmath>
#include <limits>
#include <string_view>

namespace ky::typed_natives
{
namespace
{
bool IsZeroOrNaN(double value)
{
	return value == 0.0 || std::isnan(value);
}

uint64_t Address(const void* pointer)
{
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// What the integer and boolean kinds give for anything but a number (and,
// for integers, a string): 0 for absence, nil and false, 1 for true and
// for every other value.
uint64_t TruthOfNonNumber(lua_State* L, int index)
{
	return lua_toboolean(L, index) ? 1 : 0;
}

// Truncation toward zero; NaN and values outside the 64-bit range give the
// lowest integer, as the processor's own conversion does.
int64_t TruncateToInteger(double value)
{
	constexpr double kLimit = 9223372036854775808.0;
	if (!(value >= -kLimit && value < kLimit))
	{
		return std::numeric_limits<int64_t>::min();
	}
	return static_cast<int64_t>(value);
}
}

uint64_t IntegerSlot(lua_State* L, int index, ArgumentRecord& record, int slot)
{
	int type = lua_type(L, index);
	if (type == LUA_TSTRING)
	{
		// The string's own bytes, which its stack slot keeps for the call.
		size_t length = 0;
		const char* text = lua_tolstring(L, index, &length);
		record.MarkText(slot, length);
		return Address(text);
	}
	if (type != LUA_TNUMBER)
	{
		return TruthOfNonNumber(L, index);
	}
	if (lua_isinteger(L, index))
	{
		return static_cast<uint64_t>(lua_tointeger(L, index));
	}
	return static_cast<uint64_t>(TruncateToInteger(lua_tonumber(L, index)));
}

uint64_t NumberSlot(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TNUMBER)
	{
		return FloatSlot(0.0f);
	}
	// One rounding to the nearest float from either form.
	if (lua_isinteger(L, index))
	{
		return FloatSlot(static_cast<float>(lua_tointeger(L, index)));
	}
	return FloatSlot(static_cast<float>(lua_tonumber(L, index)));
}

uint64_t BooleanSlot(lua_State* L, int index)
{
	if (lua_type(L, index) != LUA_TNUMBER)
	{
		return TruthOfNonNumber(L, index);
	}
	// Every float, 0.0 and NaN included, is true.
	return !lua_isinteger(L, index) || lua_tointeger(L, index) != 0 ? 1 : 0;
}

uint64_t HashSlot(lua_State* L, int index)
{
	switch (lua_type(L, index))
	{
		case LUA_TSTRING:
		{
			size_t length = 0;
			const char* text = lua_tolstring(L, index, &length);
			return HashNativeName(std::string_view(text, length));
		}
		case LUA_TNUMBER:
			if (lua_isinteger(L, index))
			{
				return static_cast<uint32_t>(lua_tointeger(L, index));
			}
			return 0;
		default:
			return 0;
	}
}

uint64_t StringSlot(lua_State* L, int index, ArgumentRecord& record, int slot)
{
	int type = lua_type(L, index);
	bool noText = type == LUA_TNUMBER && (lua_isinteger(L, index) ? lua_tointeger(L, index) == 0
	                                                               : IsZeroOrNaN(lua_tonumber(L, index)));
	if (noText || (type != LUA_TSTRING && type != LUA_TNUMBER && type != LUA_TVECTOR))
	{
		record.Mark(slot, ArgumentKind::Nil);
		return 0;
	}
	size_t length = 0;
	const char* text = lua_tolstring(L, index, &length);
	record.MarkText(slot, length);
	return Address(text);
}

void PushIntegerResult(lua_State* L, const uint64_t* slots, bool ran)
{
	lua_pushinteger(L, ran ? static_cast<int32_t>(slots[0]) : 0);
}

void PushInteger64Result(lua_State* L, const uint64_t* slots, bool ran)
{
	lua_pushinteger(L, ran ? static_cast<lua_Integer>(slots[0]) : 0);
}

void PushNumberResult(lua_State* L, const uint64_t* slots, bool ran)
{
	lua_pushnumber(L, ran ? LowFloat(slots[0]) : 0.0f);
}

void PushBooleanResult(lua_State* L, const uint64_t* slots, bool ran)
{
	lua_pushboolean(L, ran && static_cast<uint8_t>(slots[0]) != 0);
}

void PushStringResult(lua_State* L, const uint64_t* slots, bool ran)
{
	auto* text = ran ? reinterpret_cast<const char*>(static_cast<uintptr_t>(slots[0])) : nullptr;
	// Null pushes nil.
	lua_pushstring(L, text);
}

void PushVector3Result(lua_State* L, const uint64_t* slots, bool ran)
{
	float xyz[3] = {};
	if (ran)
	{
		xyz[0] = LowFloat(slots[0]);
		xyz[1] = LowFloat(slots[1]);
		xyz[2] = LowFloat(slots[2]);
	}
	lua_pushvector3(L, xyz);
}

// The first value of the buffer, decoded unprotected: a decoding error
// reaches the script.
void PushObjectResult(lua_State* L, const uint64_t* slots, bool ran)
{
	if (!ran)
	{
		lua_pushnil(L);
		return;
	}
	lua_pushcfunction(L, &lua_msgpack_unpack_all);
	lua_pushlstring(L, reinterpret_cast<const char*>(static_cast<uintptr_t>(slots[0])), static_cast<size_t>(slots[1]));
	lua_call(L, 1, 1);
}

bool InvokeThroughCurrentHost(NativeCallContext& context, const ArgumentRecord& record)
{
	IScriptHost* host = CurrentScriptHost();
	if (!host)
	{
		return false;
	}
	PublishArgumentRecord(context.slots, &record);
	return host->InvokeNative(context) >= 0;
}

void RaiseInvocationFailure(lua_State* L)
{
	lua_pushstring(L, "Native invocation failed.");
	lua_error(L);
	__builtin_unreachable();
}
}
