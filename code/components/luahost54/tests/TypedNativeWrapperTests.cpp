// Typed wrappers against a fake script host that records every native call
// context: how each argument kind converts each kind of Lua value, how each
// result kind and the out cells come back, and the invocation failures.

#include "LuaScriptRuntime.h"
#include "LuaStateAllocator.h"
#include "RuntimeLibraries.h"
#include "TypedNativeTable.h"
#include "TypedNativeWrapper.h"

#include "NameHash.h"

#include "lauxlib.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace ky::typed_natives
{
namespace
{
using namespace kinds;

// The recording host stores this identifier without looking it up, so wrappers instantiated
// directly with it need no entry in the catalogue.
constexpr uint32_t kTestIdentifier = 0x1234abcd;

// The text a slot points at during the call, and whether argument 1 was
// then a string whose own bytes the slot carries.
struct SeenCall
{
	// Copied before the native runs, so its slots show the arguments as passed, even when the
	// native later overwrites them with results.
	NativeCallContext context;
	// Stays empty when nothing was read, which keeps a null slot apart from an empty string.
	std::optional<std::string> text;
	bool slotIsArgumentsOwnString = false;
	// What the wrapper said each slot holds, up to the two after the
	// arguments, with the lengths of texts.
	std::vector<ArgumentKind> kinds;
	// Runs parallel to kinds: the same index means the same slot.
	std::vector<size_t> textLengths;
};

// The fixture owns this host as a plain member. AddRef and Release therefore keep no count and
// delete nothing.
class RecordingHost final : public IScriptHost
{
public:
	// Must be the state the wrapper runs on, because the host looks at the wrapper's first
	// argument through it.
	lua_State* state = nullptr;
	std::vector<SeenCall> calls;
	// Runs as the native, over the context; unset: no native is known.
	std::function<void(NativeCallContext&)> native;
	// The call is still recorded, but the native does not run.
	bool fails = false;
	// Whether slot 0 is a string argument, read as text during the call
	// when the wrapper marked it so.
	bool readsText = false;

	// The order matters: first the arguments are recorded, then a failure is returned, and last
	// the native may write its results. With no native set the call succeeds and numResults keeps
	// the value the wrapper gave it, which is how an unknown native looks to the wrapper.
	result_t InvokeNative(NativeCallContext& context) override
	{
		NativeCallArguments arguments(context.slots, context.nativeIdentifier);
		SeenCall seen{context, std::nullopt, false, {}, {}};
		// Going two slots past the arguments shows what the wrapper left there. A native without
		// arguments still gives two entries, and one with nine gives eleven.
		for (int slot = 0; slot < context.numArguments + 2; ++slot)
		{
			seen.kinds.push_back(arguments.Record().KindOf(slot));
			seen.textLengths.push_back(arguments.Record().TextLength(slot));
		}
		// The kind is checked before the slot is read as a pointer, since an integer in slot 0
		// would otherwise be followed as an address.
		if (readsText && context.slots[0] != 0 && arguments.Record().KindOf(0) == ArgumentKind::Text)
		{
			auto* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(context.slots[0]));
			seen.text = text;
			// Pointers are compared, not contents, so a wrapper that passed a copy of the text
			// would be noticed. During the call index 1 counts from the running C function's frame
			// and so means the wrapper's first argument.
			seen.slotIsArgumentsOwnString = text == lua_tostring(state, 1);
		}
		calls.push_back(seen);
		if (fails)
		{
			return KY_E_INVALIDARG;
		}
		if (native)
		{
			native(context);
			context.numResults = 1;
		}
		return KY_S_OK;
	}

	// The remaining members exist so that the class can be instantiated; they answer with error
	// codes and do no work.
	result_t QueryInterface(const guid_t&, void**) override { return KY_E_NOINTERFACE; }
	uint32_t AddRef() override { return 1; }
	uint32_t Release() override { return 0; }
	result_t OpenSystemFile(char*, kyIStream**) override { return KY_E_NOTIMPL; }
	result_t OpenHostFile(char*, kyIStream**) override { return KY_E_NOTIMPL; }
	result_t CanonicalizeRef(int32_t, int32_t, char**) override { return KY_E_NOTIMPL; }
	result_t ScriptTrace(char*) override { return KY_E_NOTIMPL; }
	result_t SubmitBoundaryStart(char*, int32_t) override { return KY_E_NOTIMPL; }
	result_t SubmitBoundaryEnd(char*, int32_t) override { return KY_E_NOTIMPL; }
	result_t GetLastErrorText(char**) override { return KY_E_NOTIMPL; }
	result_t InvokeFunctionReference(char*, char*, uint32_t, IScriptBuffer**) override { return KY_E_NOTIMPL; }
};

template<typename T>
uint64_t AddressSlot(const T* pointer)
{
	// Going through uintptr_t first widens the address without sign extension where pointers have
	// 32 bits. A null pointer gives 0.
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Lua values as text: floats with all their digits and a ".0" when whole,
// strings quoted, vectors in their own text form.
std::string Describe(lua_State* L, int index)
{
	switch (lua_type(L, index))
	{
		case LUA_TNIL:
			return "nil";
		case LUA_TBOOLEAN:
			return lua_toboolean(L, index) ? "true" : "false";
		case LUA_TNUMBER:
		{
			// Lua keeps integers and floats apart as subtypes, and so does the text: the integer 2
			// gives "2", the float 2.0 gives "2.0".
			if (lua_isinteger(L, index))
			{
				return std::to_string(lua_tointeger(L, index));
			}
			// Seventeen significant digits tell any two doubles apart, so a float widened to a
			// double shows its rounding: 0.1f reads 0.10000000149011612.
			std::string text = fmt::format("{:.17g}", lua_tonumber(L, index));
			// The ".0" is added when the text holds nothing but digits and a sign. "1e+100" and
			// "inf" contain other characters and stay as they are.
			return text.find_first_not_of("-0123456789") == std::string::npos ? text + ".0" : text;
		}
		case LUA_TSTRING:
			// Built from a C string, so the text shown ends at the first zero byte.
			return "'" + std::string(lua_tostring(L, index)) + "'";
		default:
		{
			// luaL_tolstring pushes its result, which must be copied before the pop and then
			// removed to leave the stack as it was.
			std::string text = luaL_tolstring(L, index, nullptr);
			lua_pop(L, 1);
			return text;
		}
	}
}

// Each test gets a fresh Lua state with the runtime libraries and a fresh recording host,
// installed as the current script host. Test bodies set the host's native, fails or readsText, run
// a wrapper through Call, and then look at the result text, LastCall or the Lua stack.
class TypedWrapper : public testing::Test
{
protected:
	void SetUp() override
	{
		m_state = NewRuntimeState();
		ASSERT_NE(m_state, nullptr);
		lua_CFunction traceback = nullptr;
		std::string error;
		ASSERT_TRUE(OpenRuntimeLibraries(m_state, &traceback, &error)) << error;
		m_host.state = m_state;
		// The current host is shared beyond this fixture, so the one found here is kept for
		// TearDown to put back.
		m_previousHost = CurrentScriptHost();
		SetCurrentScriptHost(&m_host);
	}

	void TearDown() override
	{
		// m_host is destroyed with the fixture, so the shared pointer must stop referring to it.
		SetCurrentScriptHost(m_previousHost);
		lua_close(m_state);
	}

	// Calls the wrapper as `native(arguments)` from a Lua chunk; the results
	// as text joined by blanks, or "error: " and the error value.
	std::string Call(lua_CFunction wrapper, const std::string& arguments)
	{
		lua_State* L = m_state;
		// Clears what the previous call left. The results of this call stay on the stack
		// afterwards, from index 1 up, and several tests inspect them there.
		lua_settop(L, 0);
		lua_pushcfunction(L, wrapper);
		lua_setglobal(L, "native");
		// The arguments are Lua source, not values: "" calls with no argument at all, while "nil"
		// passes an explicit one.
		std::string source = "return native(" + arguments + ")";
		if (luaL_loadstring(L, source.c_str()) != LUA_OK)
		{
			return "syntax: " + std::string(lua_tostring(L, -1));
		}
		// LUA_MULTRET keeps however many results the wrapper pushes, so a surplus or missing one
		// changes the text.
		if (lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK)
		{
			return "error: " + Describe(L, -1);
		}
		std::string text;
		for (int i = 1, top = lua_gettop(L); i <= top; ++i)
		{
			text += (i > 1 ? " " : "") + Describe(L, i);
		}
		return text;
	}

	// Reaches the wrapper through the table, so the identifier and signature are those of the
	// catalogue. An unknown name is reported and gives "" instead of calling a null function.
	std::string Call(const char* name, const std::string& arguments)
	{
		lua_CFunction wrapper = FindTypedNative(name);
		EXPECT_NE(wrapper, nullptr) << name;
		return wrapper ? Call(wrapper, arguments) : "";
	}

	// The reference points into the host's vector of calls. Another call may reallocate that
	// vector, so use the reference before calling again.
	const SeenCall& LastCall()
	{
		// Gives a reference that stays valid when nothing was recorded, where back() on an empty
		// vector would be undefined.
		static const SeenCall none{};
		EXPECT_FALSE(m_host.calls.empty());
		return m_host.calls.empty() ? none : m_host.calls.back();
	}

	// Sets a native that overwrites the context's slots from slot 0 on. The values are captured by
	// copy because the function runs after this one has returned; there must be no more of them
	// than the context has slots.
	void NativeLeaves(std::vector<uint64_t> slots)
	{
		m_host.native = [slots](NativeCallContext& context) {
			std::copy(slots.begin(), slots.end(), context.slots);
		};
	}

	lua_State* m_state = nullptr;
	RecordingHost m_host;
	IScriptHost* m_previousHost = nullptr;
};

struct SlotCase
{
	const char* argument;
	uint64_t slot;
};

// The bits of -2^63, which integer slots get for NaN and for floats outside the 64-bit range.
constexpr uint64_t kLowestInteger = static_cast<uint64_t>(std::numeric_limits<int64_t>::min());

// What the natives may read as an address follows from the conversion,
// not from the Lua value: a number given for a string is its text, a table
// given for one is no text.
TEST_F(TypedWrapper, EachSlotIsRecordedAsTheKindItsConversionGives)
{
	using K = ArgumentKind;
	using Signature = nothing(integer, number, boolean, hash, string, string, string, integer_out, boolean_out);
	EXPECT_EQ(Call(&Wrapper<kTestIdentifier, Signature>::Call, "{}, 'x', 2, 'name', 'four', -12, {}"),
	          "0 false");
	// Seven Lua values fill the first seven slots. The two out kinds take no Lua argument and get
	// addresses of cells, and the last two entries are the slots after the arguments. The table
	// given for the seventh slot, a string, is recorded as Nil.
	EXPECT_EQ(LastCall().kinds, (std::vector<K>{K::Integer, K::Float, K::Boolean, K::Integer, K::Text, K::Text, K::Nil,
	                                            K::Pointer, K::Pointer, K::Nil, K::Nil}));
	EXPECT_EQ(LastCall().textLengths[4], 4u);
	EXPECT_EQ(LastCall().textLengths[5], 3u) << "-12 passes its text";
}

TEST_F(TypedWrapper, IntegerSlotsTruncateNumbersAndGiveOneForEveryOtherValueButText)
{
	// Floats are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. 9223372036854775808.0 is 2^63,
	// one past the largest integer, and falls to the lowest; 9223372036854774784.0 is 2^63 - 1024,
	// the largest double below it, and converts exactly. False, nil and absence give 0, unlike the
	// other values that are no number.
	const SlotCase cases[] = {
		{"5", 5},
		{"-7", static_cast<uint64_t>(-7)},
		{"math.maxinteger", static_cast<uint64_t>(std::numeric_limits<int64_t>::max())},
		{"2.9", 2},
		{"-2.9", static_cast<uint64_t>(-2)},
		{"0/0", kLowestInteger},
		{"1e300", kLowestInteger},
		{"-1e300", kLowestInteger},
		{"9223372036854775808.0", kLowestInteger},
		{"-9223372036854775808.0", kLowestInteger},
		{"9223372036854774784.0", 9223372036854774784ull},
		{"true", 1},
		{"false", 0},
		{"nil", 0},
		{"", 0},
		{"vector3(1, 2, 3)", 1},
		{"quat(1, 0, 0, 0)", 1},
		{"{}", 1},
		{"print", 1},
		{"io.stdout", 1},
		{"coroutine.create(print)", 1},
		{"mat2x2(1)", 1},
	};
	for (const auto& [argument, slot] : cases)
	{
		// The empty text shows that a native with result kind nothing pushes no value, not even
		// nil.
		EXPECT_EQ(Call(&Wrapper<kTestIdentifier, nothing(integer)>::Call, argument), "") << argument;
		EXPECT_EQ(LastCall().context.slots[0], slot) << argument;
	}
}

// A made-up 1 for "4" would act on entity 1: the native gets the text, to
// take as an entity's or a player's id or to refuse.
TEST_F(TypedWrapper, IntegerSlotsPassAStringAsItsOwnTextForTheNativeToJudge)
{
	struct Case
	{
		const char* argument;
		std::string text;
		size_t length;
	};
	// The whole length, so that the native sees a text cut at a zero byte.
	const Case cases[] = {{"'4'", "4", 1}, {"'abc'", "abc", 3}, {"''", "", 0}, {"'12 '", "12 ", 3}, {"'a\\0b'", "a", 3}};
	// Makes the host read slot 0 as text during the call. Without it seen.text would stay empty.
	m_host.readsText = true;
	for (const auto& [argument, text, length] : cases)
	{
		Call(&Wrapper<kTestIdentifier, nothing(integer)>::Call, argument);
		const SeenCall& seen = LastCall();
		// The slot must point at Lua's own bytes for argument 1, not at a copy.
		EXPECT_TRUE(seen.slotIsArgumentsOwnString) << argument;
		EXPECT_EQ(seen.text, text) << argument;
		EXPECT_EQ(seen.kinds[0], ArgumentKind::Text) << argument;
		EXPECT_EQ(seen.textLengths[0], length) << argument;
	}
}

// 16777217 is 2^24 + 1, halfway between two floats, and goes to the even one, 16777216.
// 1152921573326323713 is 2^60 + 2^36 + 1, just above the midpoint of floats 2^37 apart, so it
// rounds up to 2^60 + 2^37; a double would first drop the final 1 and leave an exact tie.
TEST_F(TypedWrapper, NumberSlotsRoundOnceToTheNearestFloatAndGiveZeroForOtherValues)
{
	const std::pair<const char*, float> cases[] = {
		{"1.5", 1.5f},
		{"2", 2.0f},
		{"0.1", 0.1f},
		{"16777217", 16777216.0f},
		// Rounded through a double first, this would come out as 2^60.
		{"1152921573326323713", 1152921642045800448.0f},
		{"1e300", std::numeric_limits<float>::infinity()},
		{"-1e300", -std::numeric_limits<float>::infinity()},
		{"-0.0", -0.0f},
		{"'1.5'", 0.0f},
		{"true", 0.0f},
		{"nil", 0.0f},
		{"", 0.0f},
		{"vector3(1, 2, 3)", 0.0f},
		{"{}", 0.0f},
	};
	for (const auto& [argument, value] : cases)
	{
		Call(&Wrapper<kTestIdentifier, nothing(number)>::Call, argument);
		// Slots are compared, not floats, because -0.0 and 0.0 are equal as floats and differ in
		// their bits.
		EXPECT_EQ(LastCall().context.slots[0], FloatSlot(value)) << argument;
	}
	// NaN has many bit patterns and is unequal to itself, so it is tested with isnan outside the
	// table.
	Call(&Wrapper<kTestIdentifier, nothing(number)>::Call, "0/0");
	EXPECT_TRUE(std::isnan(LowFloat(LastCall().context.slots[0])));
}

TEST_F(TypedWrapper, BooleanSlotsAreZeroOnlyForFalseNilAbsenceAndTheIntegerZero)
{
	// The float 0.0 and the empty string count as true, as they do in Lua; the integer 0 departs
	// from Lua and gives 0. The low 32 bits of math.mininteger are zero, so a test on a narrowed
	// value would take it for false. True values come out as exactly 1, as 5 does.
	const SlotCase cases[] = {
		{"0", 0},          {"5", 1},    {"math.mininteger", 1}, {"0.0", 1}, {"0/0", 1},
		{"''", 1},         {"'x'", 1},  {"false", 0},           {"true", 1}, {"nil", 0},
		{"", 0},           {"vector2(0, 0)", 1}, {"{}", 1},     {"print", 1},
	};
	for (const auto& [argument, slot] : cases)
	{
		Call(&Wrapper<kTestIdentifier, nothing(boolean)>::Call, argument);
		EXPECT_EQ(LastCall().context.slots[0], slot) << argument;
	}
}

TEST_F(TypedWrapper, HashSlotsHashTextWithoutCaseAndKeepTheLowBitsOfIntegers)
{
	// Integers keep their low 32 bits without sign extension: -1 becomes 0xffffffff and
	// 0x100000005 becomes 5. Floats are not converted, so 5.0 gives 0. Text is hashed up to its
	// first zero byte, so the one with a tail matches the plain name.
	const SlotCase cases[] = {
		{"'ADD_BLIP_FOR_COORD'", 0xc6f43d0e},
		{"'add_blip_for_coord'", 0xc6f43d0e},
		{"'ADD_BLIP_FOR_COORD\\0tail'", 0xc6f43d0e},
		{"'weapon_pistol'", HashName("WEAPON_PISTOL", NameCase::FoldAscii)},
		{"''", 0},
		{"5", 5},
		{"-1", 0xffffffff},
		{"0x100000005", 5},
		{"5.0", 0},
		{"true", 0},
		{"nil", 0},
		{"", 0},
		{"vector3(1, 2, 3)", 0},
		{"{}", 0},
	};
	for (const auto& [argument, slot] : cases)
	{
		Call(&Wrapper<kTestIdentifier, nothing(hash)>::Call, argument);
		EXPECT_EQ(LastCall().context.slots[0], slot) << argument;
	}
}

TEST_F(TypedWrapper, StringSlotsCarryTheArgumentsOwnTextAndConvertNumbersInPlace)
{
	struct Case
	{
		const char* argument;
		// Empty where the native must get a null pointer; "" where it must get a real but empty
		// string.
		std::optional<std::string> text;
	};
	// Numbers become their Lua text, except that a zero of either subtype and NaN give a null
	// pointer. A vector passes its text form, while booleans, tables and functions give null.
	const Case cases[] = {
		{"'text'", "text"},
		{"'a\\0b'", "a"},
		{"''", ""},
		{"12", "12"},
		{"-3", "-3"},
		{"1.5", "1.5"},
		{"1e100", "1e+100"},
		{"vector3(1, 2, 3)", "vec3(1.000000, 2.000000, 3.000000)"},
		{"0", std::nullopt},
		{"0.0", std::nullopt},
		{"-0.0", std::nullopt},
		{"0/0", std::nullopt},
		{"true", std::nullopt},
		{"false", std::nullopt},
		{"nil", std::nullopt},
		{"", std::nullopt},
		{"{}", std::nullopt},
		{"print", std::nullopt},
	};
	m_host.readsText = true;
	for (const auto& [argument, text] : cases)
	{
		Call(&Wrapper<kTestIdentifier, nothing(string)>::Call, argument);
		const SeenCall& seen = LastCall();
		EXPECT_EQ(seen.text, text) << argument;
		if (text)
		{
			// The argument's stack slot holds the string the native reads.
			EXPECT_TRUE(seen.slotIsArgumentsOwnString) << argument;
		}
		else
		{
			// An absent text could also mean a slot not marked as text, so the slot itself is
			// checked for null.
			EXPECT_EQ(seen.context.slots[0], 0u) << argument;
		}
	}
}

TEST_F(TypedWrapper, ArgumentsFillTheirSlotsInOrderAndSurplusOnesAreIgnored)
{
	// Two values are given for three number slots: 'x' is no number and the third is absent, so
	// both give 0.0. Slots 3 and 4 lie past the arguments and must be zero.
	EXPECT_EQ(Call("AddBlipForCoord", "1.5, 'x'"), "0");
	const SeenCall& coord = LastCall();
	EXPECT_EQ(coord.context.numArguments, 3);
	EXPECT_EQ(coord.context.nativeIdentifier, 0xc6f43d0eu);
	EXPECT_EQ(coord.context.slots[0], FloatSlot(1.5f));
	EXPECT_EQ(coord.context.slots[1], FloatSlot(0.0f));
	EXPECT_EQ(coord.context.slots[2], FloatSlot(0.0f));
	EXPECT_EQ(coord.context.slots[3], 0u);
	EXPECT_EQ(coord.context.slots[4], 0u);

	// Eighteen values are passed for sixteen slots. After the first three, slot n holds the number
	// n - 2, so slot 15 holds 13 and the closing 14 and 15 are dropped.
	Call("TaskPlayAnimAdvanced", "1, 'dict', 'anim', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15");
	const SeenCall& wide = LastCall();
	EXPECT_EQ(wide.context.numArguments, 16);
	EXPECT_EQ(wide.context.slots[15], 13u);
	EXPECT_EQ(wide.context.slots[16], 0u);
	EXPECT_EQ(wide.context.slots[17], 0u);

	// With no argument slots, the two that must be zero are slots 0 and 1, and none of the surplus
	// values may land there.
	Call("GetGameTimer", "1, 2, 3");
	EXPECT_EQ(LastCall().context.numArguments, 0);
	EXPECT_EQ(LastCall().context.slots[0], 0u);
	EXPECT_EQ(LastCall().context.slots[1], 0u);
	EXPECT_EQ(LastCall().context.numResults, 0);
}

TEST_F(TypedWrapper, EachResultKindReadsItsSlots)
{
	// Static, so that the address placed in a slot stays valid; the inner zero byte shows where a
	// string result ends.
	static const char text[] = "hi\0there";
	struct Case
	{
		lua_CFunction wrapper;
		std::vector<uint64_t> slots;
		const char* pushed;
	};
	// An integer result is the low 32 bits read as signed, so 0xffffffff gives -1 and 0x100000005
	// gives 5, while integer64 takes the whole slot. Numbers and vector parts ignore the upper
	// half, filled here with ones. For a boolean 0x100 is false and 2 is true, so bits above the
	// low byte do not count.
	const Case cases[] = {
		{&Wrapper<kTestIdentifier, nothing()>::Call, {7}, ""},
		{&Wrapper<kTestIdentifier, integer()>::Call, {0xffffffff}, "-1"},
		{&Wrapper<kTestIdentifier, integer()>::Call, {0x100000005}, "5"},
		{&Wrapper<kTestIdentifier, integer()>::Call, {0xc6f43d0e}, "-957072114"},
		{&Wrapper<kTestIdentifier, integer64()>::Call, {0x100000005}, "4294967301"},
		{&Wrapper<kTestIdentifier, number()>::Call, {FloatSlot(0.1f)}, "0.10000000149011612"},
		{&Wrapper<kTestIdentifier, number()>::Call, {FloatSlot(2.0f) | 0xffffffff00000000}, "2.0"},
		{&Wrapper<kTestIdentifier, boolean()>::Call, {0x100}, "false"},
		{&Wrapper<kTestIdentifier, boolean()>::Call, {2}, "true"},
		{&Wrapper<kTestIdentifier, string()>::Call, {AddressSlot(text)}, "'hi'"},
		{&Wrapper<kTestIdentifier, string()>::Call, {0}, "nil"},
		{&Wrapper<kTestIdentifier, vector3()>::Call,
		 {FloatSlot(1.0f), FloatSlot(-2.5f) | 0xffffffff00000000, FloatSlot(3.0f)},
		 "vec3(1.000000, -2.500000, 3.000000)"},
	};
	for (const auto& [wrapper, slots, pushed] : cases)
	{
		NativeLeaves(slots);
		EXPECT_EQ(Call(wrapper, ""), pushed);
	}
	NativeLeaves({FloatSlot(1.0f), FloatSlot(2.0f), FloatSlot(3.0f)});
	Call(&Wrapper<kTestIdentifier, vector3()>::Call, "");
	// The text alone could not rule out a string of the same form, so the stack is checked for a
	// single value of the vector type.
	EXPECT_EQ(lua_gettop(m_state), 1);
	EXPECT_EQ(lua_type(m_state, 1), LUA_TVECTOR);
}

TEST_F(TypedWrapper, AnObjectResultIsTheFirstValueOfItsBuffer)
{
	static const char twoValues[] = "\x01\x02";
	static const char map[] = "\x81\xa1k\x07";
	static const char cutShort[] = "\x92\x01";
	struct Case
	{
		const char* bytes;
		size_t length;
		const char* pushed;
	};
	// The first buffer is null, the second holds two values of which the first is returned, the
	// third is a map with the key "k", and the last announces an array of two but ends after one
	// element, which raises an error.
	const Case cases[] = {
		{nullptr, 0, "nil"},
		{twoValues, 2, "1"},
		{map, 4, "7"},
		{cutShort, 2, "error: 'msgpack format data is incomplete'"},
	};
	for (const auto& [bytes, length, pushed] : cases)
	{
		// An object result is read as an address in slot 0 and a length in slot 1.
		NativeLeaves({AddressSlot(bytes), length});
		std::string result = Call(&Wrapper<kTestIdentifier, object()>::Call, "");
		// A table's text would contain its address, which differs between runs, so the map is
		// checked through its field k.
		if (bytes == map)
		{
			ASSERT_EQ(lua_type(m_state, 1), LUA_TTABLE);
			lua_getfield(m_state, 1, "k");
			result = Describe(m_state, -1);
		}
		EXPECT_EQ(result, pushed) << length;
	}
	NativeLeaves({0, 0});
	Call("GetRegisteredCommands", "");
	// A null buffer still pushes one nil, so the script gets a result and not an empty list.
	EXPECT_EQ(lua_gettop(m_state), 1);
}

TEST_F(TypedWrapper, StateBagValueTakesItsBufferFromTheSlotsOfItsTwoStrings)
{
	static const char value[] = "\xa2ok";
	m_host.native = [](NativeCallContext& context) {
		// The results go into the same two slots that carry the strings, so the arguments must be
		// read before the slots are overwritten.
		EXPECT_STREQ(reinterpret_cast<const char*>(context.slots[0]), "entity:1");
		EXPECT_STREQ(reinterpret_cast<const char*>(context.slots[1]), "key");
		context.slots[0] = AddressSlot(value);
		// The length counts the leading byte and the two letters.
		context.slots[1] = 3;
	};
	EXPECT_EQ(Call("GetStateBagValue", "'entity:1', 'key'"), "'ok'");
}

TEST_F(TypedWrapper, OutCellsComeBackAfterTheResultInSlotOrder)
{
	// Slots 1 and 2 hold addresses of cells, and the native writes through them. The 99 left in
	// slot 0 must not appear, as this native returns its out cells alone. The second cell reads as
	// a signed 32-bit value, so 0xffffffff gives -1.
	m_host.native = [](NativeCallContext& context) {
		*reinterpret_cast<int32_t*>(context.slots[1]) = 5;
		*reinterpret_cast<uint32_t*>(context.slots[2]) = 0xffffffff;
		context.slots[0] = 99;
	};
	EXPECT_EQ(Call("GetVehicleColours", "7"), "5 -1");
	const SeenCall& colours = LastCall();
	EXPECT_EQ(colours.context.numArguments, 3);
	// Still 7, not 99, because the host recorded the slots before the native ran.
	EXPECT_EQ(colours.context.slots[0], 7u);
	EXPECT_NE(colours.context.slots[1], 0u);
	// Each out slot needs a cell of its own, or the second write would replace the first.
	EXPECT_NE(colours.context.slots[2], colours.context.slots[1]);
	EXPECT_EQ(colours.context.slots[3], 0u);
	EXPECT_EQ(colours.context.slots[4], 0u);

	// The result in slot 0 comes first and then the cells. A boolean cell is written as one byte,
	// and any value but 0 is true, so 2 reads as true.
	m_host.native = [](NativeCallContext& context) {
		context.slots[0] = 1;
		*reinterpret_cast<uint8_t*>(context.slots[1]) = 2;
		*reinterpret_cast<uint8_t*>(context.slots[2]) = 0;
	};
	EXPECT_EQ(Call("GetVehicleLightsState", "7"), "true true false");

	// A native that writes no cell gives zeros, not what the stack held.
	m_host.native = [](NativeCallContext&) {};
	EXPECT_EQ(Call("GetVehicleCustomPrimaryColour", "7"), "0 0 0");
}

// After such a call slot 0 still holds the first argument. The cases with arguments prove that it
// is not taken for a result: integer64 given 7 must push 0, and string given 'abc' must push nil.
TEST_F(TypedWrapper, AnUnknownNativeGivesTheResultKindsZeroAndZeroCells)
{
	struct Case
	{
		lua_CFunction wrapper;
		const char* arguments;
		const char* pushed;
	};
	const Case cases[] = {
		{&Wrapper<kTestIdentifier, integer()>::Call, "", "0"},
		{&Wrapper<kTestIdentifier, integer64(integer)>::Call, "7", "0"},
		{&Wrapper<kTestIdentifier, number(integer)>::Call, "7", "0.0"},
		{&Wrapper<kTestIdentifier, boolean(integer)>::Call, "7", "false"},
		{&Wrapper<kTestIdentifier, vector3(number, number, number)>::Call, "1, 2, 3",
		 "vec3(0.000000, 0.000000, 0.000000)"},
		{&Wrapper<kTestIdentifier, string()>::Call, "", "nil"},
		{&Wrapper<kTestIdentifier, string(string)>::Call, "'abc'", "nil"},
		{&Wrapper<kTestIdentifier, object(string, string)>::Call, "'abc', 'def'", "nil"},
		{&Wrapper<kTestIdentifier, nothing(integer, integer_out, integer_out)>::Call, "7", "0 0"},
		{&Wrapper<kTestIdentifier, boolean(integer, boolean_out)>::Call, "7", "false false"},
	};
	m_host.native = nullptr;
	for (const auto& [wrapper, arguments, pushed] : cases)
	{
		EXPECT_EQ(Call(wrapper, arguments), pushed) << arguments;
	}
}

// Both failures must raise the same message and push no results or out cells beside it.
TEST_F(TypedWrapper, AMissingHostOrAFailedCallRaisesTheInvocationFailureAlone)
{
	// A native is set and would give a result, so the error can come from nothing but the host's
	// failure code.
	m_host.native = [](NativeCallContext& context) { context.slots[0] = 1; };
	m_host.fails = true;
	for (const char* name : {"GetGameTimer", "GetVehicleColours", "GetRegisteredCommands", "SetEntityCoords"})
	{
		EXPECT_EQ(Call(name, "1"), "error: 'Native invocation failed.'") << name;
	}

	m_host.fails = false;
	SetCurrentScriptHost(nullptr);
	size_t calls = m_host.calls.size();
	// The wrapper is called without the text helper so that the raw stack can be checked: pcall
	// removes the function and its argument and leaves the message as the single value.
	lua_settop(m_state, 0);
	lua_pushcfunction(m_state, FindTypedNative("GetVehicleColours"));
	lua_pushinteger(m_state, 7);
	EXPECT_EQ(lua_pcall(m_state, 1, LUA_MULTRET, 0), LUA_ERRRUN);
	EXPECT_EQ(lua_gettop(m_state), 1);
	EXPECT_STREQ(lua_tostring(m_state, 1), "Native invocation failed.");
	// An unchanged count shows that the wrapper did not reach the recording host once it was no
	// longer current.
	EXPECT_EQ(m_host.calls.size(), calls);
}

// An alias is not hashed by its own spelling: N_0xce5d0e5e315db238 calls 0x6228f159, the
// identifier of AddBlipForArea.
TEST_F(TypedWrapper, AliasesCallTheIdentifierOfTheirNative)
{
	const std::pair<const char*, uint64_t> cases[] = {
		{"ApplyPedOverlay", 0x70559ac7},      {"SetPedDecoration", 0x70559ac7},
		{"AddPedDecorationFromHashes", 0x70559ac7}, {"N_0xce5d0e5e315db238", 0x6228f159},
		{"SetPedHairColor", HashName("SET_PED_HAIR_TINT", NameCase::FoldAscii)},
		{"SetPedEyeColor", 0xec09db1b},
	};
	for (const auto& [name, identifier] : cases)
	{
		// The same three arguments serve signatures of different shapes, because a value of an
		// unfitting type is converted and a surplus one ignored. The results are not looked at,
		// since no native is set.
		Call(name, "1, 'A', 'B'");
		EXPECT_EQ(LastCall().context.nativeIdentifier, identifier) << name;
	}
}
}
}
