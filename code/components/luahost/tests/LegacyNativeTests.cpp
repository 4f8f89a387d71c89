// Ostra.InvokeNative on the legacy runtime: the slots each of the 5.3
// dialect's values fills, outputs and sentinels, the __data forms, the
// limits and the results, as a table of cases. The native records what it
// saw and leaves zeros or the case's result; each case's script prints
// what the call returned. ctest runs each case in a process of its own.

#include "LuaTestSupport.h"

#include "NativeHash.h"
#include "ScriptEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace ky::test
{
namespace
{
// The arguments the handler saw on its latest call, copied out because it then overwrites the
// slots.
std::vector<uint64_t> g_slots;

// The slot pattern of a float argument: the four bytes of the single in the low half and zeros
// above, so F(1) is 0x3F800000. Comparing whole 64-bit slots therefore also checks the upper half.
uint64_t F(float value)
{
	uint32_t bits = 0;
	std::memcpy(&bits, &value, sizeof(bits));
	return bits;
}

// Static storage, so the pointer the text native returns is still valid when the runtime reads it
// after the handler has ended.
const char kAbc[] = "abc";

struct Case
{
	// Becomes part of the gtest name, so it must be unique in the table and made of letters,
	// digits and underscores.
	const char* name;
	const char* script;
	std::vector<uint64_t> slots;  // what the native received
	const char* printed;
	std::vector<uint64_t> result = {};  // what the native leaves in its slots
};

// gtest finds this by argument-dependent lookup and shows a failing case by its name rather than
// as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
	*os << c.name;
}

std::vector<uint64_t> Integers(int from, int to)
{
	std::vector<uint64_t> values;
	for (int i = from; i <= to; ++i)
	{
		values.push_back(static_cast<uint64_t>(i));
	}
	return values;
}

// quat takes its scalar first but travels with it last: quat(4, 5, 6, 7) fills 5, 6, 7, 4. A 33rd
// argument is dropped silently, while an output too many raises an error. The function-argument
// case stores the result in a local before returning it, because a direct return would be a tail
// call and leave no Lua frame to take the line number from; cases that hand InvokeNative straight
// to pcall expect no position. In the last row 0xFFFFFFFF00000005 reads as signed -4294967291,
// where a cut to 32 bits would give 5.
const Case kCases[] = {
	{"Vector3FillsThreeFloatSlots", "print(Ostra.InvokeNative(hash, vector3(1, 2, 3)))", {F(1), F(2), F(3)}, "false\n"},
	{"QuatTravelsXYZW", "Ostra.InvokeNative(hash, quat(1, 0, 0, 0), quat(4, 5, 6, 7))",
	 {F(0), F(0), F(0), F(1), F(5), F(6), F(7), F(4)}, ""},
	{"Vector2AndVector4", "Ostra.InvokeNative(hash, vector2(1, 2), vector4(3, 4, 5, 6))",
	 {F(1), F(2), F(3), F(4), F(5), F(6)}, ""},
	{"FloatsAreSinglePatternsIntegersWhole", "Ostra.InvokeNative(hash, 0.5, 5, -1, true, false, nil)",
	 {F(0.5f), 5, static_cast<uint64_t>(-1), 1, 0, 0}, ""},
	{"UnsetResultIsFalseForZero", "print(Ostra.InvokeNative(hash))", {}, "false\n"},
	{"ResultAsIntegerOfZero", "print(Ostra.InvokeNative(hash, Ostra.ResultAsInteger()))", {}, "0\n"},
	{"OutputsWithoutTheMainResult", "print(Ostra.InvokeNative(hash, Ostra.PointerValueInt(), Ostra.PointerValueVector()))",
	 {}, "0\tvector3(0, 0, 0)\n"},
	{"ReturnResultAnywayPutsTheResultFirst",
	 "print(Ostra.InvokeNative(hash, Ostra.PointerValueInt(), Ostra.ReturnResultAnyway(), Ostra.PointerValueVector()))",
	 {}, "false\t0\tvector3(0, 0, 0)\n"},
	{"InitializedPointersCarryTheirValue",
	 "print(Ostra.InvokeNative(hash, Ostra.PointerValueIntInitialized(7), Ostra.PointerValueIntInitialized(nil)))", {},
	 "7\t0\n"},
	{"InitializedPointerWithoutArgumentFails", "print(select(2, pcall(Ostra.PointerValueIntInitialized)))", {},
	 "bad argument #1 to '?' (number expected, got no value)\n"},
	{"RawDataField", "Ostra.InvokeNative(hash, { __data = 5 })", {5}, ""},
	{"MetatableDataFunctionGivesAVector2",
	 "Ostra.InvokeNative(hash, setmetatable({}, { __data = function() return vector2(1, 2) end }))", {F(1), F(2)}, ""},
	{"RawTableDataDefersToTheMetatable",
	 "Ostra.InvokeNative(hash, setmetatable({ __data = {} }, { __data = 9 }))", {9}, ""},
	{"NoDataFails", "print(pcall(Ostra.InvokeNative, hash, {}))", {}, "false\tInvalid Lua type in __data\n"},
	{"FunctionArgumentFailsWithPosition",
	 "print(pcall(function() local r = Ostra.InvokeNative(hash, print) return r end))", {},
	 "false\t@natives/main.lua:2: Invalid Lua type: function\n"},
	{"ThirtyThreeArgumentsKeepThirtyTwo",
	 "local t = {} for i = 1, 33 do t[i] = i end Ostra.InvokeNative(hash, table.unpack(t))", Integers(1, 32), ""},
	{"SixteenOutputsFitTheSeventeenthFails",
	 "local t = {} for i = 1, 17 do t[i] = Ostra.PointerValueInt() end\n"
	 "print(select('#', Ostra.InvokeNative(hash, table.unpack(t, 1, 16))), pcall(Ostra.InvokeNative, hash, table.unpack(t)))",
	 {}, "16\tfalse\ttoo many return value arguments\n"},
	{"FiveVectorsAndAnIntegerFitASixthVectorFails",
	 "local v, i = Ostra.PointerValueVector(), Ostra.PointerValueInt()\n"
	 "print(select('#', Ostra.InvokeNative(hash, v, v, v, v, v, i)), pcall(Ostra.InvokeNative, hash, v, v, v, v, v, v))",
	 {}, "6\tfalse\ttoo many return value arguments\n"},
	{"ResultAsVectorIsAVector3", "print(Ostra.InvokeNative(hash, Ostra.ResultAsVector()))", {}, "vector3(1, 2, 3)\n",
	 {F(1), F(2), F(3)}},
	{"ResultAsFloat", "print(Ostra.InvokeNative(hash, Ostra.ResultAsFloat()))", {}, "0.5\n", {F(0.5f)}},
	{"ResultAsLongKeepsAllBits", "print(Ostra.InvokeNative(hash, Ostra.ResultAsLong()) == -4294967291)", {}, "true\n",
	 {0xFFFFFFFF00000005ull}},
};

class LegacyNatives : public testing::TestWithParam<Case>
{
protected:
	LuaTestWorld m_world;
};

TEST_P(LegacyNatives, InvokeNativeFillsAndReadsTheSlots)
{
	const Case& c = GetParam();
	std::vector<uint64_t> result = c.result;
	ScriptEngine::RegisterNativeHandler("TEST_LEGACY", [result](ScriptContext& context) {
		g_slots.assign(context.GetSlots(), context.GetSlots() + context.GetArgumentCount());
		// Arguments and results share the slots, so without this the first argument would come
		// back as the result and the vector3 case would not print false. Initialized pointers
		// still give 7, as their value is not held in the slots themselves.
		std::memset(context.GetSlots(), 0, sizeof(uint64_t) * kMaxNativeSlots);
		for (size_t i = 0; i < result.size(); ++i)
		{
			context.GetSlots()[i] = result[i];
		}
	});
	g_slots.clear();
	std::string source = fmt::sprintf("local hash = 0x%x\n%s\n", HashNativeName("TEST_LEGACY"), c.script);
	auto resource = m_world.AddLuaResource("natives", source);
	EXPECT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:natives"), c.printed);
	// An empty list makes no claim about the arguments; such a case is judged by its printed text
	// alone.
	if (!c.slots.empty())
	{
		EXPECT_EQ(g_slots, c.slots);
	}
}

INSTANTIATE_TEST_SUITE_P(Cases, LegacyNatives, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Text results: the length marker gives the counted bytes, without it the
// zero-terminated text. Read only from a catalogued text native.
TEST(LegacyNativeText, StringResultsWithAndWithoutTheLengthMarker)
{
	LuaTestWorld world;
	ScriptEngine::RegisterNativeHandler("DUPLICATE_FUNCTION_REFERENCE", [](ScriptContext& context) {
		uint64_t* slots = context.GetSlots();
		// Read before slot 0 is overwritten with the text pointer.
		bool marked = slots[0] == 1;
		slots[0] = reinterpret_cast<uintptr_t>(kAbc);
		// A length shorter than the text tells the two readings apart: 2 gives ab, the zero
		// terminator gives abc. It is set in the unmarked call too, where it must be ignored.
		slots[1] = 2;
		slots[2] = marked ? kBinaryTextResultMarker : 0;
	});
	std::string source = fmt::sprintf("local hash = 0x%x\n"
	                                  "print(Ostra.InvokeNative(hash, 1, Ostra.ResultAsString()))\n"
	                                  "print(Ostra.InvokeNative(hash, 0, Ostra.ResultAsString()))\n",
	                                  HashNativeName("DUPLICATE_FUNCTION_REFERENCE"));
	auto resource = world.AddLuaResource("text", source);
	EXPECT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:text"), "ab\nabc\n");
}

TEST(LegacyNativeFailure, AFailingNativeRaisesItsText)
{
	LuaTestWorld world;
	// The exception has to become a Lua error, which pcall catches, so the resource still starts.
	ScriptEngine::RegisterNativeHandler("TEST_THROWS", [](ScriptContext&) { throw std::runtime_error("no luck"); });
	std::string source = fmt::sprintf("print(pcall(Ostra.InvokeNative, 0x%x))\n", HashNativeName("TEST_THROWS"));
	auto resource = world.AddLuaResource("failing", source);
	EXPECT_TRUE(resource->Start());
	EXPECT_EQ(PrintedOn("script:failing"), fmt::sprintf("false\tExecution of native %016llx in script host failed: no luck\n",
	                                                    HashNativeName("TEST_THROWS")));
}
}
}
