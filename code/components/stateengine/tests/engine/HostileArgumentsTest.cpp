// Every native of the natives catalogue that the engine registers, called as
// the script host calls a native, with every bad kind of argument as the
// runtimes put it in a slot: the sweep of code/natives/tests/hostile_sweep.lua
// (which the Lua runtimes run end to end and in their own tests) over the
// natives that need the engine and its players, so that the sanitizer tree
// runs them too. Each argument in turn takes each bad slot, the others a
// sound one of their kind: with two players and their peds, a player's net
// id for text and a ped for whole numbers. A call may fail (the host turns
// its exception into a script error); it may not end the process.

#include "StateTestSupport.h"

#include "stateengine/src/natives/RpcNatives.h"
#include "stateengine/src/core/GameStateClientData.h"

#include "ArgumentKinds.h"
#include "NativeHash.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"

#include "clients/ClientRegistry.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using ky::ArgumentKind;

struct Slot
{
	uint64_t bits;
	ArgumentKind kind;
	size_t textLength = 0;
};

// A bad value as one slot or, for a Lua vector, three.
struct BadValue
{
	const char* name;
	std::vector<Slot> slots;
};

uint64_t Address(const void* pointer)
{
	return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

Slot Text(const std::string& text)
{
	return {Address(text.c_str()), ArgumentKind::Text, text.size()};
}

Slot Float(float value)
{
	return {ky::FloatSlot(value), ArgumentKind::Float};
}

Slot Integer(int64_t value)
{
	return {static_cast<uint64_t>(value), ArgumentKind::Integer};
}

// One argument kind of the catalogue, by the typed list's word.
struct Native
{
	std::string name;
	uint64_t identifier;
	std::vector<std::string> arguments;
};

std::vector<Native> TypedNatives()
{
	std::ifstream file(TYPED_NATIVES_LISTING);
	EXPECT_TRUE(file) << TYPED_NATIVES_LISTING;
	std::vector<Native> natives;
	for (std::string line; std::getline(file, line);)
	{
		std::vector<std::string> fields;
		std::stringstream row(line);
		for (std::string field; std::getline(row, field, '\t');)
		{
			fields.push_back(field);
		}
		// Another name of a native is the same native.
		if (fields.size() < 4 || (fields.size() > 4 && !fields[4].empty()))
		{
			continue;
		}
		Native native{fields[0], std::stoull(fields[1], nullptr, 16), {}};
		std::stringstream kinds(fields[3]);
		for (std::string kind; std::getline(kinds, kind, ',');)
		{
			native.arguments.push_back(kind);
		}
		natives.push_back(native);
	}
	return natives;
}

class HostileArguments : public state_test::EngineCase
{
protected:
	void SetUp() override
	{
		EngineCase::SetUp();
		ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_SHIPPED));
		state_test::Join(*instance, a);
		state_test::Join(*instance, b);
	}

	int32_t GivePeds()
	{
		int32_t first = 0;
		uint16_t objectId = 1;
		for (const ky::ClientRef& client : {a, b})
		{
			Spawn(client, uint16_t(0x1000 + objectId), objectId, state_test::kPlayer,
			      state_test::PlayerPositionBody(10.0f * objectId, 0));
			ky::sync::SyncEntityRef ped = engine->GetEntityByObjectId(objectId++);
			EXPECT_TRUE(ped);
			auto data = engine->GetClientData(client);
			std::unique_lock lock(data->playerEntityLock);
			data->playerEntity = ky::sync::SyncEntityWeakRef(ped);
			first = first ? first : engine->MakeScriptHandle(ped);
		}
		return first;
	}

	void DropPlayers()
	{
		auto registry = instance->GetComponent<ky::ClientRegistry>();
		registry->RemoveClient(a);
		registry->RemoveClient(b);
	}

	// What the host does with a call: the runtime's record open for the
	// native, an exception turned into the call's failure. The exception's
	// text, or empty when the native answered, its result in `context`.
	std::string Run(uint64_t identifier, const std::vector<Slot>& slots, uint64_t (&context)[ky::kMaxNativeSlots])
	{
		std::fill(std::begin(context), std::end(context), 0);
		ky::ArgumentRecord record;
		for (size_t i = 0; i < slots.size() && i < ky::kMaxNativeSlots; ++i)
		{
			context[i] = slots[i].bits;
			slots[i].kind == ArgumentKind::Text ? record.MarkText(int(i), slots[i].textLength)
			                                    : record.Mark(int(i), slots[i].kind);
		}
		ky::NativeCallArguments arguments(context, identifier, record);
		ky::ScriptContext script(context, int32_t(slots.size()));
		try
		{
			(*ky::ScriptEngine::GetNativeHandlerPtr(identifier))(script);
			return "";
		}
		catch (const std::exception& error)
		{
			return error.what();
		}
	}

	void Call(const Native& native, const std::vector<Slot>& slots)
	{
		uint64_t context[ky::kMaxNativeSlots];
		Run(native.identifier, slots, context);
	}

	// What a call by name gives: its error, or "= " and its result as a
	// 32-bit integer, or "answered" for a native with no result.
	std::string Outcome(const char* native, const std::vector<Slot>& slots, bool answers)
	{
		uint64_t context[ky::kMaxNativeSlots];
		std::string error = Run(ky::HashNativeName(native), slots, context);
		if (!error.empty())
		{
			return error;
		}
		return answers ? "= " + std::to_string(int32_t(context[0])) : "answered";
	}

	// Calls every native the engine has once per argument and bad value;
	// the count of calls made.
	int Sweep(const std::string& player, int32_t ped)
	{
		const std::string empty, four = "4", letters = "abc", minusOne = "-1", nobody = "999", big(1 << 20, 'x');
		const BadValue bad[] = {
			{"nil", {{0, ArgumentKind::Nil}}},
			{"-1", {Integer(-1)}},
			{"-2^31", {Integer(std::numeric_limits<int32_t>::min())}},
			{"-2^31 as a float", {Float(-2147483648.0f)}},
			{"2^32 as a float", {Float(4294967296.0f)}},
			{"2^32", {Integer(int64_t(1) << 32)}},
			{"2^53", {Integer(int64_t(1) << 53)}},
			{"1.5", {Float(1.5f)}},
			{"NaN", {Float(std::nanf(""))}},
			{"infinity", {Float(std::numeric_limits<float>::infinity())}},
			{"''", {Text(empty)}},
			{"'4'", {Text(four)}},
			{"'abc'", {Text(letters)}},
			{"'-1', a number a typed binding made text", {Text(minusOne)}},
			{"1 MiB", {Text(big)}},
			{"true, a table's data", {{1, ArgumentKind::Boolean}}},
			{"a cell", {{Address(m_cells), ArgumentKind::Pointer}}},
			{"an address nothing vouched for", {{~uint64_t(0), ArgumentKind::Unknown}}},
			{"a vector", {Float(1), Float(2), Float(3)}},
		};
		const Slot soundText = Text(player);
		const Slot soundNobody = Text(nobody);
		int calls = 0;
		for (const Native& native : TypedNatives())
		{
			if (!ky::ScriptEngine::GetNativeHandlerPtr(native.identifier))
			{
				continue;
			}
			// Those would end the players.
			bool endsPlayers = native.name == "DropPlayer" || native.name == "TempBanPlayer";
			std::vector<Slot> sound;
			for (const std::string& kind : native.arguments)
			{
				if (kind == "string")
				{
					sound.push_back(endsPlayers ? soundNobody : soundText);
				}
				else if (kind == "number")
				{
					sound.push_back(Float(1.0f));
				}
				else if (kind == "boolean")
				{
					sound.push_back({1, ArgumentKind::Boolean});
				}
				else if (kind == "integer-out" || kind == "boolean-out")
				{
					sound.push_back({Address(m_cells), ArgumentKind::Pointer});
				}
				else
				{
					sound.push_back(Integer(kind == "hash" ? 0 : ped));
				}
			}
			for (size_t position = 0; position < std::max<size_t>(sound.size(), 1); ++position)
			{
				for (const BadValue& value : bad)
				{
					SCOPED_TRACE(native.name + " argument " + std::to_string(position) + " " + value.name);
					std::vector<Slot> slots = sound;
					slots.resize(std::max(slots.size(), position + 1), {0, ArgumentKind::Nil});
					slots.erase(slots.begin() + position);
					slots.insert(slots.begin() + position, value.slots.begin(), value.slots.end());
					Call(native, slots);
					++calls;
				}
			}
		}
		return calls;
	}

	// Wide enough for any result a native writes into a cell.
	uint64_t m_cells[4] = {};
};

// Text where a native takes a whole number, as typed bindings and untyped
// calls pass a script's string: an entity's handle or a player's net id in
// decimal names it, any other text fails the call by the native's name and
// the argument, never acting on some entity the script did not name.
TEST_F(HostileArguments, TextForAWholeNumberNamesAnEntityOrAPlayerOrFailsTheCall)
{
	ASSERT_NE(GivePeds(), 0);
	// The second player's ped, 20 m along x, so that neither names what 1 does.
	int32_t ped = engine->MakeScriptHandle(engine->GetClientData(b)->GetPlayerEntity());
	const std::string pedText = std::to_string(ped), playerText = std::to_string(b->GetNetId()), four = "4",
	                  letters = "abc", spaced = pedText + " ", empty;
	const std::string entityError = ": argument at index 0 must be an entity's handle, as a number or in decimal text, "
	                                "not text";
	const std::string integerError = ": argument at index 1 must be an integer, not text";
	const std::string pedX = Outcome("GET_ENTITY_COORDS", {Integer(ped)}, true);
	ASSERT_NE(pedX, Outcome("GET_ENTITY_COORDS", {Integer(1)}, true)) << "a text read as 1 would pass for the ped";
	struct Case
	{
		const char* native;
		std::vector<Slot> slots;
		std::string outcome;
	};
	const Case cases[] = {
		{"DOES_ENTITY_EXIST", {Text(pedText)}, "= 1"},
		{"DOES_ENTITY_EXIST", {Text(four)}, "= 0"},
		{"DOES_ENTITY_EXIST", {Text(letters)}, "DOES_ENTITY_EXIST" + entityError},
		{"DOES_ENTITY_EXIST", {Text(spaced)}, "DOES_ENTITY_EXIST" + entityError},
		{"DOES_ENTITY_EXIST", {Text(empty)}, "DOES_ENTITY_EXIST" + entityError},
		{"SET_ENTITY_ROUTING_BUCKET", {Text(pedText), Integer(3)}, "answered"},
		{"GET_ENTITY_ROUTING_BUCKET", {Integer(ped)}, "= 3"},
		{"GET_ENTITY_ROUTING_BUCKET", {Text(letters)}, "GET_ENTITY_ROUTING_BUCKET" + entityError},
		{"SET_ENTITY_ROUTING_BUCKET", {Integer(ped), Text(four)}, "SET_ENTITY_ROUTING_BUCKET" + integerError},
		{"GET_ENTITY_ROUTING_BUCKET", {Integer(ped)}, "= 3"},
		{"SET_PED_ARMOUR", {Text(pedText), Integer(50)}, "answered"},
		{"SET_PED_ARMOUR", {Text(playerText), Integer(60)}, "answered"},
		{"SET_PED_ARMOUR", {Integer(ped), Text(four)}, "SET_PED_ARMOUR" + integerError},
		{"SET_PED_ARMOUR", {Integer(ped), Text(letters)}, "SET_PED_ARMOUR" + integerError},
		{"SET_PED_ARMOUR", {Text(letters), Integer(70)}, "SET_PED_ARMOUR" + entityError},
		{"GET_ENTITY_COORDS", {Text(letters)}, "GET_ENTITY_COORDS" + entityError},
		// The player's ped: its x as the first slot's bits.
		{"GET_ENTITY_COORDS", {Text(playerText)}, pedX},
		{"GET_ENTITY_COORDS", {Text(pedText)}, pedX},
	};
	for (const Case& call : cases)
	{
		EXPECT_EQ(Outcome(call.native, call.slots, call.outcome.starts_with("= ")), call.outcome) << call.native;
	}
}

TEST_F(HostileArguments, WithoutPlayersNoArgumentEndsTheProcess)
{
	DropPlayers();
	EXPECT_GT(Sweep("999", 1), 0);
}

TEST_F(HostileArguments, WithPlayersAndTheirPedsNoArgumentEndsTheProcess)
{
	int32_t ped = GivePeds();
	ASSERT_NE(ped, 0);
	EXPECT_GT(Sweep(std::to_string(a->GetNetId()), ped), 0);
}
}
