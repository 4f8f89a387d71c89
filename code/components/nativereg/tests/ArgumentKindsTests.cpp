#include "ArgumentKinds.h"
#include "NativeHash.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace
{
using ky::ArgumentKind;

uint64_t Address(const void* pointer)
{
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The text a native's read raises, empty when it raises nothing.
template<typename Read>
std::string Failure(Read read)
{
	try
	{
		read();
	}
	catch (const std::exception& error)
	{
		return error.what();
	}
	return {};
}

class ArgumentKinds : public testing::Test
{
protected:
	static void SetUpTestSuite() { ky::ScriptEngine::RegisterNativeHandler("ARGUMENT_KINDS_PROBE", [](ky::ScriptContext&) {}); }

	uint64_t slots[ky::kMaxNativeSlots] = {};
	const uint64_t identifier = ky::HashNativeName("ARGUMENT_KINDS_PROBE");
};

struct AddressCase
{
	const char* name;
	ArgumentKind kind;
	bool asText;
	// The address the read gives, or the error it raises.
	bool readsTheSlot;
	const char* failure;
};

// A slot whose bits would make a fine address: only the kind decides.
TEST_F(ArgumentKinds, ASlotIsReadAsAnAddressOnlyOfTheKindTheRuntimeSaid)
{
	const AddressCase cases[] = {
		{"TextAsText", ArgumentKind::Text, true, true, ""},
		{"CellAsCell", ArgumentKind::Pointer, false, true, ""},
		{"NilIsNoText", ArgumentKind::Nil, true, false, ""},
		{"NilIsNoCell", ArgumentKind::Nil, false, false, ""},
		{"IntegerIsNoText", ArgumentKind::Integer, true, false,
		 "ARGUMENT_KINDS_PROBE: argument at index 1 must be text, not an integer"},
		{"FloatIsNoText", ArgumentKind::Float, true, false,
		 "ARGUMENT_KINDS_PROBE: argument at index 1 must be text, not a float"},
		{"BooleanIsNoCell", ArgumentKind::Boolean, false, false,
		 "ARGUMENT_KINDS_PROBE: argument at index 1 must be a result cell, not a boolean"},
		{"TextIsNoCell", ArgumentKind::Text, false, false,
		 "ARGUMENT_KINDS_PROBE: argument at index 1 must be a result cell, not text"},
		{"CellIsNoText", ArgumentKind::Pointer, true, false,
		 "ARGUMENT_KINDS_PROBE: argument at index 1 must be text, not a result cell"},
		{"UnknownIsNeither", ArgumentKind::Unknown, true, false,
		 "ARGUMENT_KINDS_PROBE: argument at index 1 must be text, not a value of no known kind"},
	};
	char text[] = "text";
	int32_t cell = 0;
	for (const AddressCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		slots[1] = c.asText ? Address(text) : Address(&cell);
		ky::ArgumentRecord record;
		record.Mark(1, c.kind);
		ky::NativeCallArguments call(slots, identifier, record);
		ky::ScriptContext context(slots, 2);
		const void* read = nullptr;
		std::string failure = Failure([&] {
			read = c.asText ? static_cast<const void*>(context.GetArgument<const char*>(1))
			                : static_cast<const void*>(context.GetArgument<int32_t*>(1));
		});
		EXPECT_EQ(failure, c.failure);
		if (failure.empty())
		{
			EXPECT_EQ(read, c.readsTheSlot ? static_cast<const void*>(reinterpret_cast<void*>(slots[1])) : nullptr);
		}
	}
}

// A text's bits are its address: read as a number they would be some
// value the script never gave, so every number and boolean read refuses
// them by the native's name; only a hash read takes the text, by its name.
TEST_F(ArgumentKinds, AValueIsNeverReadFromATextButAHashIsItsNameHash)
{
	char text[] = "Adder";
	const std::string prefix = "ARGUMENT_KINDS_PROBE: argument at index 0 must be ";
	ky::ScriptContext context(slots, 1);
	{
		slots[0] = Address(text);
		ky::ArgumentRecord record;
		record.MarkText(0, std::strlen(text));
		ky::NativeCallArguments call(slots, identifier, record);
		EXPECT_EQ(Failure([&] { context.GetArgument<int32_t>(0); }), prefix + "an integer, not text");
		EXPECT_EQ(Failure([&] { context.GetArgument<uint32_t>(0); }), prefix + "an integer, not text");
		EXPECT_EQ(Failure([&] { context.GetArgument<int64_t>(0); }), prefix + "an integer, not text");
		EXPECT_EQ(Failure([&] { context.GetArgument<float>(0); }), prefix + "a number, not text");
		EXPECT_EQ(Failure([&] { context.GetArgument<bool>(0); }), prefix + "a boolean, not text");
		EXPECT_EQ(context.GetHashArgument(0), uint32_t(ky::HashNativeName("adder")));
		EXPECT_EQ(context.GetArgument<const char*>(0), text);
	}
	// Every other kind reads as it stands.
	slots[0] = 0x1'0000'0007;
	ky::ArgumentRecord record;
	record.Mark(0, ArgumentKind::Integer);
	ky::NativeCallArguments call(slots, identifier, record);
	EXPECT_EQ(context.GetArgument<int32_t>(0), 7);
	EXPECT_EQ(context.GetHashArgument(0), 7u);
}

TEST_F(ArgumentKinds, ACallNoHostOpenedIsTheServersOwnAndReadAsItStands)
{
	char text[] = "own";
	slots[0] = Address(text);
	ky::ScriptContext context(slots, 1);
	EXPECT_EQ(context.GetArgument<const char*>(0), text);
	EXPECT_EQ(context.GetArgumentKind(0), ArgumentKind::Unknown);
	EXPECT_EQ(context.GetBytes(0, 3), "own");
}

TEST_F(ArgumentKinds, TheHostTakesTheRecordPublishedForItsSlotsOnceAndNoOther)
{
	char text[] = "published";
	slots[0] = Address(text);
	ky::ArgumentRecord record;
	record.MarkText(0, std::strlen(text));

	ky::PublishArgumentRecord(slots, &record);
	{
		ky::NativeCallArguments call(slots, identifier);
		EXPECT_EQ(ky::ScriptContext(slots, 1).GetArgument<const char*>(0), text);
	}
	// Taken: the next call of these slots that published nothing knows nothing.
	{
		ky::NativeCallArguments call(slots, identifier);
		EXPECT_EQ(ky::ScriptContext(slots, 1).GetArgumentKind(0), ArgumentKind::Unknown);
	}
	uint64_t otherSlots[ky::kMaxNativeSlots] = {};
	ky::PublishArgumentRecord(otherSlots, &record);
	{
		ky::NativeCallArguments call(slots, identifier);
		EXPECT_NE(Failure([&] { ky::ScriptContext(slots, 1).GetArgument<const char*>(0); }), "");
	}
}

// A native that runs scripts whose natives run meanwhile: each call's reads
// find its own record, on its own thread only.
TEST_F(ArgumentKinds, NestedCallsAndOtherThreadsKeepTheirOwnRecords)
{
	ky::ArgumentRecord outerRecord;
	outerRecord.Mark(0, ArgumentKind::Integer);
	ky::NativeCallArguments outer(slots, identifier, outerRecord);
	{
		uint64_t innerSlots[ky::kMaxNativeSlots] = {};
		ky::ArgumentRecord innerRecord;
		innerRecord.Mark(0, ArgumentKind::Float);
		ky::NativeCallArguments inner(innerSlots, identifier, innerRecord);
		EXPECT_EQ(ky::ScriptContext(innerSlots, 1).GetArgumentKind(0), ArgumentKind::Float);
		EXPECT_EQ(ky::ScriptContext(slots, 1).GetArgumentKind(0), ArgumentKind::Integer);
	}
	EXPECT_EQ(ky::ScriptContext(slots, 1).GetArgumentKind(0), ArgumentKind::Integer);

	std::optional<ArgumentKind> seenElsewhere;
	std::thread([&] { seenElsewhere = ky::ScriptContext(slots, 1).GetArgumentKind(0); }).join();
	EXPECT_EQ(seenElsewhere, ArgumentKind::Unknown);
}

TEST_F(ArgumentKinds, BytesGivenWithALengthAreBoundByTheText)
{
	char text[] = "four";
	slots[0] = Address(text);
	ky::ArgumentRecord record;
	record.MarkText(0, 4);
	record.Mark(1, ArgumentKind::Nil);
	ky::NativeCallArguments call(slots, identifier, record);
	ky::ScriptContext context(slots, 2);
	EXPECT_EQ(context.GetBytes(0, 4), "four");
	EXPECT_EQ(context.GetBytes(0, 2), "fo");
	EXPECT_EQ(Failure([&] { context.GetBytes(0, 5); }),
	          "ARGUMENT_KINDS_PROBE: argument at index 0 holds 4 bytes, fewer than the 5 asked for");
	EXPECT_EQ(Failure([&] { context.GetBytes(0, 0xFFFFFFFF); }),
	          "ARGUMENT_KINDS_PROBE: argument at index 0 holds 4 bytes, fewer than the 4294967295 asked for");
	EXPECT_TRUE(context.GetBytes(1, 100).empty()) << "nil holds no bytes, whatever the length";
}

TEST_F(ArgumentKinds, ATextWithAZeroByteBeforeItsEndIsCut)
{
	const char cut[] = "key\0more";
	const char whole[] = "key";
	slots[0] = Address(cut);
	slots[1] = Address(whole);
	ky::ArgumentRecord record;
	record.MarkText(0, sizeof(cut) - 1);
	record.MarkText(1, sizeof(whole) - 1);
	ky::NativeCallArguments call(slots, identifier, record);
	ky::ScriptContext context(slots, 2);
	EXPECT_TRUE(context.IsCutText(0));
	EXPECT_FALSE(context.IsCutText(1));
	EXPECT_EQ(std::string(context.GetArgument<const char*>(0)), "key");
}

TEST_F(ArgumentKinds, ANativeRegisteredByHashAloneIsNamedByItsIdentifier)
{
	ky::ArgumentRecord record;
	record.Mark(0, ArgumentKind::Integer);
	slots[0] = uint64_t(-1);
	ky::NativeCallArguments call(slots, 0x1234abcd, record);
	EXPECT_EQ(Failure([&] { ky::ScriptContext(slots, 1).GetArgument<const char*>(0); }),
	          "native 000000001234abcd: argument at index 0 must be text, not an integer");
}

TEST_F(ArgumentKinds, SlotsOutsideTheContextAreOfNoKind)
{
	ky::ArgumentRecord record(ArgumentKind::Integer);
	record.Mark(-1, ArgumentKind::Text);
	record.MarkText(ky::kMaxNativeSlots, 4);
	EXPECT_EQ(record.KindOf(-1), ArgumentKind::Unknown);
	EXPECT_EQ(record.KindOf(ky::kMaxNativeSlots), ArgumentKind::Unknown);
	EXPECT_EQ(record.KindOf(ky::kMaxNativeSlots - 1), ArgumentKind::Integer);
	EXPECT_EQ(record.TextLength(0), 0u);
}
}
