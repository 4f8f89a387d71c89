#pragma once

// The one template every typed native's wrapper is made from. A wrapper is
// a plain lua_CFunction: it converts Lua argument k+1 into slot k of a
// native call context by the slot's kind (an out kind takes no Lua
// argument: its slot carries the address of one of the wrapper's cells),
// calls the native once through the current script host and pushes the
// native's result by the result kind, then one value per out cell in slot
// order. It never checks an argument: every Lua value converts to every
// kind by a fixed rule, and the only error it raises is
// "Native invocation failed.", for a missing host or a failed call. A
// string given for an integer is passed on as text rather than as a made-up
// 1, so that the native can take an id in decimal or refuse the call (the
// host prints why) instead of acting on entity 1.
//
// A host that reports success without having run a native (it knows none
// under the identifier) leaves the result count at 0; the slots then still
// hold arguments, so the wrapper pushes the result kind's zero instead of
// reading an argument as a result. Out cells start at 0 for every call.
//
// Threads: runs on the thread that runs the calling Lua state, which is the
// thread that made the current script host current.

#include "TypedNativeKinds.h"

#include "ScriptContext.h"

#include "lua.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace ky::typed_natives
{
// Argument conversions, one per kind (TypedNativeConversions.cpp). Each
// reads Lua argument `index`; a position past the top reads as nil. The
// string conversion may replace a number or vector argument by its text,
// in place on the stack, so the text lives as long as the call; it marks
// the slot's kind in the record (text, or nil for no text), as the
// wrapper marks the other kinds. The integer conversion passes a string as
// that text, marked so, for the native to judge: an entity's or a player's
// id in decimal is that id, any other text fails the call by its name.
uint64_t IntegerSlot(lua_State* L, int index, ArgumentRecord& record, int slot);
uint64_t NumberSlot(lua_State* L, int index);
uint64_t BooleanSlot(lua_State* L, int index);
uint64_t HashSlot(lua_State* L, int index);
uint64_t StringSlot(lua_State* L, int index, ArgumentRecord& record, int slot);

// Result pushers, one per kind that has a value. `ran` is false when the
// host ran no native: the kind's zero is pushed.
void PushIntegerResult(lua_State* L, const uint64_t* slots, bool ran);
void PushInteger64Result(lua_State* L, const uint64_t* slots, bool ran);
void PushNumberResult(lua_State* L, const uint64_t* slots, bool ran);
void PushBooleanResult(lua_State* L, const uint64_t* slots, bool ran);
void PushStringResult(lua_State* L, const uint64_t* slots, bool ran);
void PushVector3Result(lua_State* L, const uint64_t* slots, bool ran);
void PushObjectResult(lua_State* L, const uint64_t* slots, bool ran);

// The one call through the host: false for a missing host or a negative
// result. Raising the error is left to the wrapper.
bool InvokeThroughCurrentHost(NativeCallContext& context, const ArgumentRecord& record);
[[noreturn]] void RaiseInvocationFailure(lua_State* L);

// One cell per slot of the signature; only out slots use theirs.
template<size_t Slots>
struct OutCells
{
	int32_t integers[Slots] = {};
	uint8_t booleans[Slots] = {};
};

// What a slot of the kind holds after its conversion; a string's is the
// conversion's to say.
template<typename Kind>
constexpr ArgumentKind kSlotKind = std::is_same_v<Kind, kinds::number>    ? ArgumentKind::Float
                                   : std::is_same_v<Kind, kinds::boolean> ? ArgumentKind::Boolean
                                   : IsOutKind(Kind::kind)                ? ArgumentKind::Pointer
                                                                          : ArgumentKind::Integer;

template<typename Kind>
uint64_t ConvertArgument(lua_State* L, int index, ArgumentRecord& record, int slot, int32_t* integerCell,
                         uint8_t* booleanCell)
{
	using namespace kinds;
	if constexpr (!std::is_same_v<Kind, string>)
		record.Mark(slot, kSlotKind<Kind>);
	if constexpr (std::is_same_v<Kind, string>)
		return StringSlot(L, index, record, slot);
	else if constexpr (std::is_same_v<Kind, integer>)
		return IntegerSlot(L, index, record, slot);
	else if constexpr (std::is_same_v<Kind, number>)
		return NumberSlot(L, index);
	else if constexpr (std::is_same_v<Kind, boolean>)
		return BooleanSlot(L, index);
	else if constexpr (std::is_same_v<Kind, hash>)
		return HashSlot(L, index);
	else if constexpr (std::is_same_v<Kind, integer_out>)
		return reinterpret_cast<uintptr_t>(integerCell);
	else
	{
		static_assert(std::is_same_v<Kind, boolean_out>, "not an argument kind");
		return reinterpret_cast<uintptr_t>(booleanCell);
	}
}

template<typename Kind>
constexpr int kResultCount = std::is_same_v<Kind, kinds::nothing> ? 0 : 1;

template<typename Kind>
void PushResult(lua_State* L, const uint64_t* slots, bool ran)
{
	using namespace kinds;
	if constexpr (std::is_same_v<Kind, nothing>)
		return;
	else if constexpr (std::is_same_v<Kind, integer>)
		PushIntegerResult(L, slots, ran);
	else if constexpr (std::is_same_v<Kind, integer64>)
		PushInteger64Result(L, slots, ran);
	else if constexpr (std::is_same_v<Kind, number>)
		PushNumberResult(L, slots, ran);
	else if constexpr (std::is_same_v<Kind, boolean>)
		PushBooleanResult(L, slots, ran);
	else if constexpr (std::is_same_v<Kind, string>)
		PushStringResult(L, slots, ran);
	else if constexpr (std::is_same_v<Kind, vector3>)
		PushVector3Result(L, slots, ran);
	else
	{
		static_assert(std::is_same_v<Kind, object>, "not a result kind");
		PushObjectResult(L, slots, ran);
	}
}

template<typename Kind>
int PushOutCell(lua_State* L, int32_t integerCell, uint8_t booleanCell)
{
	if constexpr (std::is_same_v<Kind, kinds::integer_out>)
	{
		lua_pushinteger(L, integerCell);
		return 1;
	}
	else if constexpr (std::is_same_v<Kind, kinds::boolean_out>)
	{
		lua_pushboolean(L, booleanCell != 0);
		return 1;
	}
	return 0;
}

template<uint32_t Identifier, typename Signature>
struct Wrapper;

template<uint32_t Identifier, typename Result, typename... Arguments>
struct Wrapper<Identifier, Result(Arguments...)>
{
	static constexpr int kSlots = sizeof...(Arguments);
	static_assert(kSlots <= 16, "a typed native takes at most 16 slots");

	static int Call(lua_State* L) { return CallWith(L, std::make_index_sequence<kSlots>()); }

private:
	template<size_t... Slot>
	static int CallWith(lua_State* L, std::index_sequence<Slot...>)
	{
		// Slots past the arguments' two zeroed ones are left as they are, and
		// their kind unknown.
		NativeCallContext context;
		ArgumentRecord record(ArgumentKind::Unknown);
		OutCells<kSlots + 1> cells;
		// A fold over the comma runs the conversions in slot order.
		((context.slots[Slot] = ConvertArgument<Arguments>(L, static_cast<int>(Slot) + 1, record,
		                                                   static_cast<int>(Slot), &cells.integers[Slot],
		                                                   &cells.booleans[Slot])),
		 ...);
		context.slots[kSlots] = 0;
		context.slots[kSlots + 1] = 0;
		record.Mark(kSlots, ArgumentKind::Nil);
		record.Mark(kSlots + 1, ArgumentKind::Nil);
		context.numArguments = kSlots;
		context.numResults = 0;
		context.nativeIdentifier = Identifier;

		if (!InvokeThroughCurrentHost(context, record))
		{
			RaiseInvocationFailure(L);
		}
		PushResult<Result>(L, context.slots, context.numResults != 0);
		return kResultCount<Result> + (0 + ... + PushOutCell<Arguments>(L, cells.integers[Slot], cells.booleans[Slot]));
	}
};
}
