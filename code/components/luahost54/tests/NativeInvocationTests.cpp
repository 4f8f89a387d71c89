// Ostra.InvokeNative: how Lua values fill the native call context, how the
// native's result and its pointer arguments come back, and the errors a
// script gets. The natives are the test's own, recording what they saw.

#include "LuaTestSupport.h"

#include "NativeHash.h"
#include "ScriptEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

using testing::ElementsAre;
using testing::HasSubstr;

namespace ky::test
{
namespace
{
// Registers test natives in C++, runs a script that calls them by hash, and checks both what the
// handler received and what the script printed. A handler has to be registered before Run, because
// main.lua already runs inside the resource's Start. RegisterRecorder's handlers share g_seen,
// which the next recorded call overwrites, so a test reads it right after the Run it belongs to.
// Handlers that need more than the raw slots are written out in their own test.
struct SeenCall
{
	// The raw 64-bit words, one per argument, so a float has to be compared through FloatSlot and
	// not by value.
	std::vector<uint64_t> slots;
	int32_t arguments = 0;
};

SeenCall g_seen;

// Records the call, then leaves `result` in the slots.
void RegisterRecorder(const std::string& name, std::vector<uint64_t> result = {})
{
	// The result is captured by value because the handler stays registered long after this
	// function has returned.
	ScriptEngine::RegisterNativeHandler(name, [result](ScriptContext& context) {
		g_seen.arguments = context.GetArgumentCount();
		// Copied before the loop below: arguments and results share the same slots, so writing the
		// result first would destroy what is to be recorded.
		g_seen.slots.assign(context.GetSlots(), context.GetSlots() + context.GetArgumentCount());
		// With an empty result nothing is written, and the arguments are left standing in the
		// slots.
		for (size_t i = 0; i < result.size(); ++i)
		{
			context.GetSlots()[i] = result[i];
		}
	});
}

class LuaNatives : public testing::Test
{
protected:
	// Runs the source with `hash` bound to the native's hash and returns
	// what it printed.
	std::string Run(const std::string& native, const std::string& source)
	{
		std::string prelude = fmt::sprintf("local hash = 0x%x\n", HashNativeName(native));
		// Every run gets a resource name of its own, natives0, natives1 and so on, and with it a
		// print channel of its own. A second Run in the same test therefore returns only its own
		// output.
		auto resource = m_world.AddLuaResource("natives" + std::to_string(m_count++), prelude + source);
		EXPECT_TRUE(resource->Start());
		return PrintedOn("script:" + resource->GetName());
	}

	LuaTestWorld m_world;
	int m_count = 0;
};

// With no result kind asked for, a zero slot reaches the script as false and not as 0, while
// 0xFFFFFFFF is read as a signed 32-bit number and gives -1.
TEST_F(LuaNatives, AHashAloneCallsWithoutArgumentsAndReadsTheResultAsAnInteger)
{
	RegisterRecorder("TEST_ZERO", {0});
	RegisterRecorder("TEST_MINUS_ONE", {0xFFFFFFFFull});
	EXPECT_EQ(Run("TEST_ZERO", "print(Ostra.InvokeNative(hash))"), "false\n");
	EXPECT_EQ(g_seen.arguments, 0);
	EXPECT_EQ(Run("TEST_MINUS_ONE", "print(Ostra.InvokeNative(hash))"), "-1\n");
}

TEST_F(LuaNatives, ValuesFillOneSlotEachAndVectorsOnePerComponent)
{
	RegisterRecorder("TEST_RECORD");
	// quat(w, x, y, z) travels as x, y, z, w.
	Run("TEST_RECORD", "Ostra.InvokeNative(hash, 7, 1.5, true, false, nil, vector3(1, 2, 3), quat(4, 5, 6, 7))");
	// Seven Lua values fill twelve slots: five for the scalars (nil takes one too, as 0), three
	// for the vector3 and four for the quat, whose w of 4 ends up last.
	EXPECT_THAT(g_seen.slots, ElementsAre(7, FloatSlot(1.5f), 1, 0, 0, FloatSlot(1), FloatSlot(2), FloatSlot(3),
	                                      FloatSlot(5), FloatSlot(6), FloatSlot(7), FloatSlot(4)));
}

// A __data field is passed in place of its table. If __data is a function in the metatable, it is
// called with the table, so { n = 9 } passes 9. An empty table and a plain function raise an error
// that pcall catches, and g_seen then holds the last call.
TEST_F(LuaNatives, TablesPassTheirDataField)
{
	RegisterRecorder("TEST_RECORD");
	std::string printed = Run("TEST_RECORD", R"(
		print(pcall(Ostra.InvokeNative, hash, {}))
		print(pcall(Ostra.InvokeNative, hash, print))
		Ostra.InvokeNative(hash, { __data = 5 }, setmetatable({ n = 9 }, { __data = function(t) return t.n end }))
	)");
	EXPECT_THAT(printed, HasSubstr("false\tInvalid Lua type in __data\n"));
	EXPECT_THAT(printed, HasSubstr("Invalid Lua type: function\n"));
	EXPECT_THAT(g_seen.slots, ElementsAre(5, 9));
}

TEST_F(LuaNatives, EachSlotIsRecordedAsTheKindOfItsValue)
{
	// The handler fills these locals by reference, so it may only be called while this test body
	// is running, which is the case inside Run.
	std::vector<ArgumentKind> kinds;
	std::vector<size_t> lengths;
	ScriptEngine::RegisterNativeHandler("TEST_KINDS", [&](ScriptContext& context) {
		kinds.clear();
		lengths.clear();
		// Goes one index past the last argument on purpose: the script passes 11 slots, and index
		// 11 must report Nil instead of a stale kind.
		for (int i = 0; i < context.GetArgumentCount() + 1; ++i)
		{
			kinds.push_back(context.GetArgumentKind(i));
			// The kind is looked up first because reading a slot of another kind as text fails the
			// whole call, as the next test shows.
			lengths.push_back(ArgumentKindOf(context.GetSlots(), i) == ArgumentKind::Text ? std::strlen(context.GetArgument<const char*>(i)) : 0);
		}
	});
	Run("TEST_KINDS", R"(
		Ostra.InvokeNative(hash, -1, 1.5, true, nil, 'text', vector2(1, 2), Ostra.PointerValueInt(), { __data = 'data' },
			Ostra.PointerValueIntInitialized(3), debug.upvalueid(function() return hash end, 1))
	)");
	using K = ArgumentKind;
	// An address a script got elsewhere (here an upvalue's) is of no kind a
	// native may write through.
	EXPECT_EQ(kinds, (std::vector<K>{K::Integer, K::Float, K::Boolean, K::Nil, K::Text, K::Float, K::Float, K::Pointer,
	                                 K::Text, K::Pointer, K::Unknown, K::Nil}));
	// Index 4 is the plain 'text' and index 8 the 'data' taken from a table, so text keeps its
	// kind and its bytes when it comes through __data.
	EXPECT_EQ(lengths[4], 4u);
	EXPECT_EQ(lengths[8], 4u);
}

// The numbers that used to pass for addresses: each fails the call with the
// native and the argument named, and the script goes on.
TEST_F(LuaNatives, OnlyTextIsReadAsText)
{
	ScriptEngine::RegisterNativeHandler("TEST_TEXT", [](ScriptContext& context) {
		const char* text = context.GetArgument<const char*>(0);
		// Only nil arrives as a null pointer, which becomes -1 here and tells it apart from text
		// of any length.
		context.SetResult<int32_t>(text ? static_cast<int32_t>(std::strlen(text)) : -1);
	});
	std::string printed = Run("TEST_TEXT", R"(
		for _, value in ipairs({ -1, -2^31, 2^32, math.tointeger(2^53), 1.5, 0/0, math.huge, true, { __data = -1 },
				Ostra.PointerValueInt() }) do
			print(select(2, pcall(Ostra.InvokeNative, hash, value, Ostra.ResultAsInteger())))
		end
		print(Ostra.InvokeNative(hash, 'four', Ostra.ResultAsInteger()), Ostra.InvokeNative(hash, nil, Ostra.ResultAsInteger()))
	)");
	std::string prefix = fmt::sprintf("Execution of native %016llx in script host failed: TEST_TEXT: argument at index 0 must be text, not ",
	                                  HashNativeName("TEST_TEXT"));
	std::string expected;
	// Lua's ^ operator yields a float, so -2^31 and 2^32 are named as floats, while
	// math.tointeger(2^53) is an integer. The table is judged by its __data of -1, and the pointer
	// value counts as a result cell.
	for (const char* kind : {"an integer", "a float", "a float", "an integer", "a float", "a float", "a float", "a boolean",
	                         "an integer", "a result cell"})
	{
		expected += prefix + kind + "\n";
	}
	EXPECT_EQ(printed, expected + "4\t-1\n");
}

// Pointer arguments replace the native's own result: the 7 is dropped unless ReturnResultAnyway is
// passed, and then it comes first. In the last call the initial 3 and 0.5 are overwritten by the
// native, so 42 and 2.5 come back.
TEST_F(LuaNatives, PointerValuesComeBackAfterTheCall)
{
	ScriptEngine::RegisterNativeHandler("TEST_WRITE_POINTERS", [](ScriptContext& context) {
		*context.GetArgument<int32_t*>(0) = 42;
		*context.GetArgument<float*>(1) = 2.5f;
		context.SetResult<int32_t>(7);
	});
	std::string printed = Run("TEST_WRITE_POINTERS", R"(
		print(Ostra.InvokeNative(hash, Ostra.PointerValueInt(), Ostra.PointerValueFloat()))
		print(Ostra.InvokeNative(hash, Ostra.PointerValueInt(), Ostra.PointerValueFloat(), Ostra.ReturnResultAnyway()))
		print(Ostra.InvokeNative(hash, Ostra.PointerValueIntInitialized(3), Ostra.PointerValueFloatInitialized(0.5)))
	)");
	EXPECT_EQ(printed, "42\t2.5\n7\t42\t2.5\n42\t2.5\n");
}

TEST_F(LuaNatives, InitializedPointerValuesCarryTheirValueIn)
{
	ScriptEngine::RegisterNativeHandler("TEST_READ_POINTERS", [](ScriptContext& context) {
		// Stores the values read through the pointers, since the slots themselves do not hold 11
		// or 1.25.
		g_seen.slots = {static_cast<uint64_t>(*context.GetArgument<int32_t*>(0)),
		                FloatSlot(*context.GetArgument<float*>(1))};
	});
	Run("TEST_READ_POINTERS", "Ostra.InvokeNative(hash, Ostra.PointerValueIntInitialized(11), Ostra.PointerValueFloatInitialized(1.25))");
	EXPECT_THAT(g_seen.slots, ElementsAre(11, FloatSlot(1.25f)));
}

// The limit is 16 returned values, not 16 arguments. A vector counts as three, so one vector and
// 14 integers make 17 and are refused although only 15 arguments were passed. Exactly 16 integers
// go through and give 16 results.
TEST_F(LuaNatives, TheSeventeenthPointerValueIsRefused)
{
	RegisterRecorder("TEST_RECORD");
	std::string printed = Run("TEST_RECORD", R"(
		local many = {}
		for i = 1, 17 do many[i] = Ostra.PointerValueInt() end
		print(pcall(Ostra.InvokeNative, hash, table.unpack(many)))
		local fourteen = {}
		for i = 1, 14 do fourteen[i] = Ostra.PointerValueInt() end
		print(pcall(Ostra.InvokeNative, hash, Ostra.PointerValueVector(), table.unpack(fourteen)))
		print(select("#", Ostra.InvokeNative(hash, table.unpack(many, 1, 16))))
	)");
	EXPECT_EQ(printed, "false\ttoo many return value arguments\nfalse\ttoo many return value arguments\n16\n");
}

// The 64 initialized values use up the pool. The 65th and the 66th then get the same address,
// which differs from that of the 64th cell.
TEST_F(LuaNatives, AFullCellPoolHandsOutTheSpareWordAsAPlainPointer)
{
	RegisterRecorder("TEST_RECORD");
	std::string printed = Run("TEST_RECORD", R"(
		local cells = {}
		for i = 1, 64 do cells[i] = Ostra.PointerValueIntInitialized(i) end
		local spare = Ostra.PointerValueIntInitialized(65)
		print(spare ~= cells[64], spare == Ostra.PointerValueIntInitialized(66))
		print(select("#", Ostra.InvokeNative(hash, spare)))
	)");
	// The spare word is no cell: the call returns the native's result alone.
	EXPECT_EQ(printed, "true\ttrue\n1\n");
}

TEST_F(LuaNatives, ResultKindsReadTheSlotsAsAsked)
{
	float xyz[3] = {1.0f, 2.0f, 3.0f};
	// Slot 0 tells the two integer kinds apart: its low half is 5, and all 64 bits as a signed
	// number are 5 - 2^32 = -4294967291. A vector takes one component per slot, so y is read from
	// slot 1. The await sentinel does not change how the result is read.
	RegisterRecorder("TEST_RESULT", {0xFFFFFFFF00000005ull, FloatSlot(xyz[1]), FloatSlot(xyz[2])});
	std::string printed = Run("TEST_RESULT", R"(
		print(Ostra.InvokeNative(hash, Ostra.ResultAsInteger()))
		print(Ostra.InvokeNative(hash, Ostra.ResultAsLong()) == -4294967291)
		print(Ostra.InvokeNative(hash, Ostra.ResultAsVector()).y)
		print(Ostra.InvokeNative(hash, Ostra.AwaitSentinel()))
	)");
	EXPECT_EQ(printed, "5\ntrue\n2.0\n5\n");
}

TEST_F(LuaNatives, TextIsReadOnlyFromNativesThatReturnIt)
{
	// A catalogued text native (the function-reference duplicator),
	// replaced for the test.
	static const char kBytes[] = "ab\0cd";
	ScriptEngine::RegisterNativeHandler("DUPLICATE_FUNCTION_REFERENCE", [](ScriptContext& context) {
		uint64_t* slots = context.GetSlots();
		// Read before slot 0 is overwritten with the result.
		int mode = static_cast<int>(slots[0]);
		slots[0] = mode == 0 ? 0 : reinterpret_cast<uintptr_t>(kBytes);
		// The length counts only together with the marker in slot 2. Mode 1 sets it too, yet the
		// text ends at the zero byte and gives "ab"; mode 2 gives all 5 bytes. A null address in
		// mode 0 becomes nil.
		slots[1] = 5;
		slots[2] = mode == 2 ? kBinaryTextResultMarker : 0;
	});
	RegisterRecorder("TEST_NOT_TEXT", {0x1234});
	std::string printed = Run("DUPLICATE_FUNCTION_REFERENCE", R"(
		print(Ostra.InvokeNative(hash, 0, Ostra.ResultAsString()))
		print(Ostra.InvokeNative(hash, 1, Ostra.ResultAsString()))
		print(#Ostra.InvokeNative(hash, 2, Ostra.ResultAsString()))
	)");
	EXPECT_EQ(printed, "nil\nab\n5\n");
	// For a native not known to return text, the slot is never followed as an address: 0x1234
	// comes back as the integer 4660 despite ResultAsString.
	EXPECT_EQ(Run("TEST_NOT_TEXT", "print(Ostra.InvokeNative(hash, Ostra.ResultAsString()))"), "4660\n");
}

TEST_F(LuaNatives, AFailingNativeRaisesItsText)
{
	// The C++ exception must not pass through the Lua state; it arrives in the script as an
	// ordinary error that pcall can catch.
	ScriptEngine::RegisterNativeHandler("TEST_THROWS", [](ScriptContext&) { throw std::runtime_error("no luck"); });
	std::string printed = Run("TEST_THROWS", "print(pcall(Ostra.InvokeNative, hash))");
	EXPECT_EQ(printed, fmt::sprintf("false\tExecution of native %016llx in script host failed: no luck\n",
	                                HashNativeName("TEST_THROWS")));
}

TEST_F(LuaNatives, AHashWithAFractionCallsNativeZero)
{
	RegisterRecorder("TEST_RECORD");
	// The typed zero registers the handler by hash and not by name. A hash of 1.5 has no integer
	// form and ends up here.
	ScriptEngine::RegisterNativeHandler(uint64_t{0}, [](ScriptContext& context) { context.SetResult<int32_t>(99); });
	EXPECT_EQ(Run("TEST_RECORD", "print(Ostra.InvokeNative(1.5))"), "99\n");
}

TEST_F(LuaNatives, AHashWithBit31SetReachesItsNativeAsASignedLiteralToo)
{
	// Guards the premise: if the name's hash had bit 31 clear, the signed and the unsigned form
	// would be the same number and the test would prove nothing.
	ASSERT_NE(HashNativeName("TEST_HIGH_BIT") & 0x80000000u, 0u);
	RegisterRecorder("TEST_HIGH_BIT", {77});
	// The backtick literal is the name's hash as a signed 32-bit number.
	std::string printed = Run("TEST_HIGH_BIT", R"(
		print(`TEST_HIGH_BIT` < 0, `TEST_HIGH_BIT` == hash - 0x100000000)
		print(Ostra.InvokeNative(`TEST_HIGH_BIT`, 5, Ostra.ResultAsInteger()))
		print(Ostra.InvokeNative(hash - 0x100000000, Ostra.ResultAsLong()))
		print(Ostra.InvokeNative(hash))
		print(math.type(Ostra.InvokeNative(`GET_GAME_TIMER`, Ostra.ResultAsLong())))
	)");
	EXPECT_EQ(printed, "true\ttrue\n77\n77\n77\ninteger\n");
	// A call that did not find its native would be reported on this channel, so the signed forms
	// must leave no such line.
	EXPECT_EQ(PrintedOn("scripting").find("NON-EXISTENT"), std::string::npos) << PrintedOn("scripting");
}

// No handler is registered for this name, so nothing overwrites the argument slots. The script
// must still get an empty value of the kind it asked for and not its own 42 or 1.5 back: 0, 0.0,
// nil or a zero vector, false when no kind is given, and 0 from an untouched pointer value.
TEST_F(LuaNatives, AMissingNativeGivesTheResultKindsZeroNotItsArgument)
{
	std::string printed = Run("TEST_NEVER_REGISTERED", R"(
		print(Ostra.InvokeNative(hash, 42, Ostra.ResultAsInteger()))
		print(Ostra.InvokeNative(hash, 42, Ostra.ResultAsLong()))
		print(Ostra.InvokeNative(hash, 1.5, Ostra.ResultAsFloat()))
		print(Ostra.InvokeNative(hash, 'some text', Ostra.ResultAsString()))
		print(Ostra.InvokeNative(hash, vector3(1, 2, 3), Ostra.ResultAsVector()) == vector3(0, 0, 0))
		print(Ostra.InvokeNative(hash, 42))
		print(Ostra.InvokeNative(hash, 42, Ostra.PointerValueInt()))
	)");
	EXPECT_EQ(printed, "0\n0\n0.0\nnil\ntrue\nfalse\n0\n");
}

TEST_F(LuaNatives, GeneratedWrappersCallTheServerNatives)
{
	// The wrapper knows its own hash; the name given to Run only fills the unused prelude.
	std::string printed = Run("GET_GAME_TIMER", "print(math.type(GetGameTimer()), GetGameTimer() >= 0)");
	EXPECT_EQ(printed, "integer\ttrue\n");
}
}
}
