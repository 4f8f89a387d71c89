// The rdr3 entity natives: the answers that follow the rdr3 type numbers for
// every type, the lists and the deletion by type, and the headings and the
// camera read from golden rdr3 trees (bodies spelled bit by bit from the
// node layouts, parsed as a client's would be). The states no rdr3 tree
// answers are given by a tree of the test's own, to show which types a
// native reads them for.

#include "Rdr3TestSupport.h"

#include "Rdr3Shapes.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/core/GameStateClientData.h"

#include "NativeHash.h"
#include "ScriptEngine.h"

#include <msgpack.hpp>

#include <cmath>
#include <map>
#include <numbers>
#include <set>
#include <string>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using Call = state_test::NativeCall;

// Exclusive bound of the loops over types 0 to 29, equal to kEntityTypeCount. A type added there
// is not covered until this and the expected sets below grow too.
constexpr int kTypes = 30;
constexpr float kTwoPi = 2 * std::numbers::pi_v<float>;
// Degrees in a radian, 180 / pi, as a float.
constexpr float kDegrees = 57.295776f;

// A tree answering the states no rdr3 tree answers, each present.
class AnsweringTree final : public SyncTreeBase
{
public:
	// A test fills these nodes before it hands the tree to Make; nothing else writes them, as
	// parsing does nothing here.
	CPedHealthDataNode pedHealth;
	CVehicleHealthDataNode vehicleHealth;
	CHeliControlDataNode heliControl;
	CPlaneGameStateDataNode plane;

	void Parse(SyncParseState&) override {}
	void ParseCreate(SyncParseState&) override {}
	bool Unparse(SyncUnparseState&) override { return false; }
	void Visit(const NodeVisitor&) override {}
	bool EditPedGameState(const std::function<void(CPedGameStateDataNode&)>&) override { return false; }
	bool EditVehicleGameState(const std::function<void(CVehicleGameStateDataNode&)>&) override { return false; }
	void GetPosition(float* position) override
	{
		position[0] = position[1] = 0;
		position[2] = -1700;
	}
	uint64_t GetPedGameStateFrameIndex() override { return 0; }
	const ObjectDummyState* GetObjectDummyState() override { return nullptr; }
	void OnPositionNodeParsed() override {}
	bool GetPopulationType(uint32_t&) override { return false; }
	bool GetModelHash(uint32_t&) override { return false; }
	bool GetScriptHash(uint32_t&) override { return false; }
	bool IsEntityVisible(bool&) override { return false; }

#define KY_TEST_ANSWER(name, Result, ...) \
	const Result* name() override \
	{ \
		return Answer<Result>(); \
	}
	// Expands to one override for each record slot, and all of them forward to Answer with their
	// own result type.
	KY_SYNC_RECORD_SLOTS(KY_TEST_ANSWER)
#undef KY_TEST_ANSWER

private:
	template<typename Result>
	const Result* Answer()
	{
		// The choice falls at compile time on the result type. It has to be if constexpr: with a
		// plain if, returning &pedHealth would also be compiled for the other result types and
		// fail. Any type not listed reaches the final return and reads as an absent state.
		if constexpr (std::is_same_v<Result, CPedHealthDataNode>)
		{
			return &pedHealth;
		}
		else if constexpr (std::is_same_v<Result, CVehicleHealthDataNode>)
		{
			return &vehicleHealth;
		}
		else if constexpr (std::is_same_v<Result, CHeliControlDataNode>)
		{
			return &heliControl;
		}
		else if constexpr (std::is_same_v<Result, CPlaneGameStateDataNode>)
		{
			return &plane;
		}
		return nullptr;
	}
};

class Rdr3EntityNatives : public state_test::EngineCase
{
protected:
	// Without a tree the entity gets a fresh one of its type, which has parsed nothing.
	// EXPECT_TRUE doesn't stop the test, so a failed creation still has to be handled below and
	// gives handle 0.
	int32_t Make(int type, std::shared_ptr<SyncTreeBase> tree = nullptr)
	{
		SyncEntityRef entity = engine->CreateEntityFromTree(type, tree ? tree : MakeSyncTree(type));
		EXPECT_TRUE(entity) << type;
		return entity ? engine->MakeScriptHandle(entity) : 0;
	}

	// An entity of the type whose tree parsed a sync body carrying only the
	// named nodes.
	int32_t Golden(int type, const std::map<std::string, Bits>& nodes)
	{
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(type);
		sync_test::Model model(sync_test::Rdr3TreeShape(type), true);
		// A name missing from the map yields null, which leaves that node out of the body. The
		// pointers lead into the caller's map, which outlives the ClientBody call.
		auto payload = [&](const std::string& name, int) {
			auto found = nodes.find(name);
			return found != nodes.end() ? &found->second : nullptr;
		};
		Bits body = model.ClientBody(2, 1, payload);
		SyncParseState state{ ky::BitBuffer(body.bytes()), 1, nullptr, 1, 2 };
		tree->Parse(state);
		// Compared in bits, since the byte buffer may end in padding. A cursor short of or past
		// the end means the tree's layout and the model's disagree.
		EXPECT_EQ(state.buffer.GetCurrentBit(), body.size()) << "the body is read whole";
		return Make(type, tree);
	}

	// An empty error text means success. The check isn't fatal, so the call is returned even after
	// a failure; tests that expect an error use Call directly.
	static Call Run(const char* native, std::vector<uint64_t> arguments)
	{
		Call call;
		call.arguments = std::move(arguments);
		EXPECT_EQ(call.Run(native), "") << native;
		return call;
	}

	// Goes through uint32_t to avoid sign extension: handle -1 becomes 0xFFFFFFFF, not 64 set
	// bits.
	static uint64_t Of(int32_t handle) { return uint64_t(uint32_t(handle)); }
};

TEST_F(Rdr3EntityNatives, EveryTypeHasItsClassVehicleNameAndPlayerFlag)
{
	const std::set<int> peds{ 0, 7, 12, 21 };
	const std::set<int> vehicles{ 1, 2, 3, 5, 10, 11, 13, 14, 15 };
	const std::set<int> objects{ 4, 6, 8, 23 };
	const std::map<int, std::string> vehicleNames{ { 1, "automobile" }, { 2, "bike" }, { 3, "boat" }, { 5, "heli" },
		                                           { 10, "plane" }, { 11, "submarine" }, { 13, "trailer" }, { 14, "train" } };
	for (int type = 0; type < kTypes; ++type)
	{
		uint64_t entity = Of(Make(type));
		// 1 is a ped, 2 a vehicle, 3 an object and 0 none of these; type 9, the pickup placement,
		// gives 0.
		int expectedClass = peds.count(type) ? 1 : vehicles.count(type) ? 2 : objects.count(type) ? 3 : 0;
		EXPECT_EQ(Run("GET_ENTITY_TYPE", { entity }).Int(), expectedClass) << "type " << type;
		EXPECT_EQ(Run("IS_PED_A_PLAYER", { entity }).Int(), type == 12 ? 1 : 0) << "type " << type;

		auto* text = reinterpret_cast<const char*>(Run("GET_VEHICLE_TYPE", { entity }).slots[0]);
		auto name = vehicleNames.find(type);
		if (name == vehicleNames.end())
		{
			EXPECT_EQ(text, nullptr) << "type " << type << " (the draft vehicle 15 included) has no vehicle name";
		}
		else
		{
			// Fatal on purpose, because building a std::string from a null pointer on the next
			// line would be undefined.
			ASSERT_NE(text, nullptr) << "type " << type;
			EXPECT_EQ(std::string(text), name->second);
		}
	}
}

std::set<int32_t> Handles(const Call& call)
{
	// The native returns a packed list as two slots, the address of the bytes and their length.
	msgpack::object_handle unpacked =
	    msgpack::unpack(reinterpret_cast<const char*>(call.slots[0]), size_t(call.slots[1]));
	std::set<int32_t> handles;
	for (int32_t handle : unpacked.get().as<std::vector<int32_t>>())
	{
		// The set would silently swallow a repeated handle, so the result of insert is checked.
		EXPECT_TRUE(handles.insert(handle).second) << "listed once";
	}
	return handles;
}

TEST_F(Rdr3EntityNatives, TheListsHoldTheirTypesOnly)
{
	// All 30 entities exist before a list is asked for, so each native has to leave out the other
	// types. The object list expects types 4 and 6 alone, although 8 and 23 also have entity class
	// 3 in the test above.
	std::map<int, int32_t> byType;
	for (int type = 0; type < kTypes; ++type)
	{
		byType[type] = Make(type);
	}
	const std::pair<const char*, std::set<int>> lists[] = {
		{ "GET_ALL_PEDS", { 0, 7, 12, 21 } },
		{ "GET_ALL_VEHICLES", { 1, 2, 3, 5, 10, 11, 13, 14, 15 } },
		{ "GET_ALL_OBJECTS", { 4, 6 } },
	};
	for (const auto& [native, types] : lists)
	{
		std::set<int32_t> expected;
		for (int type : types)
		{
			expected.insert(byType[type]);
		}
		EXPECT_EQ(Handles(Run(native, {})), expected) << native;
	}
}

TEST_F(Rdr3EntityNatives, DeletingRemovesAnythingButAPlayer)
{
	for (int type : { 12, 7, 6, 15 })
	{
		int32_t handle = Make(type);
		// Taken before the native runs, so that the flag can be read afterwards without looking
		// the handle up again.
		SyncEntityRef entity = engine->GetEntityByHandle(handle);
		ASSERT_TRUE(entity);
		Run("DELETE_ENTITY", { Of(handle) });
		EXPECT_EQ(entity->deleting, type != 12) << "type " << type;
	}
}

TEST_F(Rdr3EntityNatives, AnInvalidHandleFailsInTheNativesOfTheGame)
{
	for (const char* native : { "GET_ENTITY_TYPE", "GET_VEHICLE_TYPE", "IS_PED_A_PLAYER", "DELETE_ENTITY",
	                            "GET_PED_SPECIFIC_TASK_TYPE", "GET_ENTITY_ROTATION", "IS_BOAT_WRECKED" })
	{
		// Uses Call itself, as Run would report the expected error text as a failure.
		Call call;
		call.arguments = { 12345 };
		EXPECT_EQ(call.Run(native), "Tried to access invalid entity: 12345") << native;
	}
}

TEST_F(Rdr3EntityNatives, APedOrPlayerTurnsByItsHeading)
{
	// Current heading -32/127 of a turn, desired -64/127 (both negative).
	const Bits heading = Bits().s(8, -32).s(8, -64);
	// -32 / 127 of 360 degrees is about -90.71. The rotation keeps the sign, while
	// GET_ENTITY_HEADING is expected a turn higher, at about 269.29.
	const float current = -32.0f / 127.0f * kTwoPi * kDegrees;
	// -64 / 127 of 360 degrees is about -181.42, and adding a turn gives 178.58.
	const float desired = -64.0f / 127.0f * kTwoPi * kDegrees + 360.0f;
	for (int type : { 7, 12 })
	{
		uint64_t entity = Of(Golden(type, { { "CPedHeadingDataNode", heading } }));
		Call rotation = Run("GET_ENTITY_ROTATION", { entity });
		EXPECT_FLOAT_EQ(rotation.Float(0), 0.0f) << type;
		EXPECT_FLOAT_EQ(rotation.Float(1), 0.0f) << type;
		EXPECT_NEAR(rotation.Float(2), current, 1e-3) << type;
		EXPECT_NEAR(Run("GET_ENTITY_HEADING", { entity }).Float(), current + 360.0f, 1e-3) << type;
		EXPECT_NEAR(Run("GET_PED_DESIRED_HEADING", { entity }).Float(), desired, 1e-3) << type;
		EXPECT_EQ(Run("GET_PED_SPECIFIC_TASK_TYPE", { entity, 0 }).Int(), 0) << type;
	}

	// A ped-like type 0 has the same heading node, but only peds and players
	// answer with it.
	uint64_t pedLike = Of(Golden(0, { { "CPedHeadingDataNode", heading } }));
	Call rotation = Run("GET_ENTITY_ROTATION", { pedLike });
	EXPECT_FLOAT_EQ(rotation.Float(2), 0.0f);
	EXPECT_FLOAT_EQ(Run("GET_PED_DESIRED_HEADING", { pedLike }).Float(), 0.0f);
}

TEST_F(Rdr3EntityNatives, AVehicleTurnsByItsOrientation)
{
	// The packed orientation of the identity but for the omitted w: a
	// quarter turn about z (x = y = 0, z = 0.7071, w rebuilt).
	const uint32_t zero = 1023, quarter = 2047;
	// The 2-bit 3 names w as the omitted component; x, y and z follow in 11 bits each. With z =
	// 0.7071, w is the root of 1 - 0.5, again 0.7071, and twice its arc cosine is 90 degrees.
	const Bits orientation = Bits().u(2, 3).u(11, zero).u(11, zero).u(11, quarter);
	uint64_t automobile = Of(Golden(1, { { "CEntityOrientationDataNode", orientation } }));
	Call rotation = Run("GET_ENTITY_ROTATION", { automobile });
	EXPECT_NEAR(rotation.Float(0), 0.0f, 0.1);
	EXPECT_NEAR(rotation.Float(1), 0.0f, 0.1);
	// Checks the size of the turn and not its direction; the tolerance leaves room for the 11-bit
	// rounding.
	EXPECT_NEAR(std::abs(rotation.Float(2)), 90.0f, 0.2);
}

TEST_F(Rdr3EntityNatives, ThePlayerCameraHasNoRoll)
{
	// The follow camera: only its two angles, a full turn up and half a turn round.
	const Bits camera = Bits().b(0).b(0).zeros(1).s(10, 511).s(10, -255);
	int32_t player = Golden(12, { { "CPlayerCameraStateDataNode", camera } });
	{
		auto data = engine->GetClientData(a);
		// playerEntity is written under its lock. The enclosing block releases it before the
		// native is called.
		std::unique_lock lock(data->playerEntityLock);
		data->playerEntity = SyncEntityWeakRef(engine->GetEntityByHandle(player));
	}
	Call rotation = Run("GET_PLAYER_CAMERA_ROTATION", { a->GetNetId() });
	// The result is in radians: 511 / 511 gives a whole 2 pi, and the -255 / 511 below about
	// -3.135.
	EXPECT_FLOAT_EQ(rotation.Float(0), kTwoPi);
	EXPECT_FLOAT_EQ(rotation.Float(1), 0.0f);
	EXPECT_NEAR(rotation.Float(2), -255.0f / 511.0f * kTwoPi, 1e-5);
}

TEST_F(Rdr3EntityNatives, HealthIsReadForTheKindsThatHaveIt)
{
	struct Case
	{
		int type;
		int32_t health;
		int32_t maxHealth;
	};
	// Every tree answers both health states: the native picks by type.
	const Case cases[] = {
		{ 7, 150, 200 }, { 12, 150, 200 }, { 1, 777, 0 }, { 14, 777, 0 }, { 15, 0, 0 },
		{ 4, 0, 0 },     { 6, 0, 0 },      { 9, 0, 0 },   { 0, 0, 0 },    { 21, 0, 0 },
	};
	for (const Case& test : cases)
	{
		auto tree = std::make_shared<AnsweringTree>();
		tree->pedHealth.health = 150;
		tree->pedHealth.maxHealth = 200;
		tree->vehicleHealth.health = 777;
		uint64_t entity = Of(Make(test.type, tree));
		EXPECT_EQ(Run("GET_ENTITY_HEALTH", { entity }).Int(), test.health) << "type " << test.type;
		// Just the ped and the player report a maximum: types 1 and 14 read 777 as health but 0
		// here. Type 15 reads 0 for both, although it counts as a vehicle elsewhere.
		EXPECT_EQ(Run("GET_ENTITY_MAX_HEALTH", { entity }).Int(), test.maxHealth) << "type " << test.type;
	}

	// The rdr3 trees themselves hold no health state.
	EXPECT_EQ(Run("GET_ENTITY_HEALTH", { Of(Make(7)) }).Int(), 0);
	EXPECT_EQ(Run("GET_ENTITY_MAX_HEALTH", { Of(Make(12)) }).Int(), 0);
}

TEST_F(Rdr3EntityNatives, LandingGearIsTheHelisWhenItHasOneAndThePlanes)
{
	struct Case
	{
		int type;
		bool heliHasGear;
		int32_t state;
	};
	// The heli's state 3 counts only with its gear flag set, while the plane's 4 is read with the
	// flag false. Types 1 and 6 give 0 even though their tree answers both states.
	const Case cases[] = { { 5, true, 3 }, { 5, false, 0 }, { 10, false, 4 }, { 1, true, 0 }, { 6, true, 0 } };
	for (const Case& test : cases)
	{
		auto tree = std::make_shared<AnsweringTree>();
		tree->heliControl.hasLandingGear = test.heliHasGear;
		tree->heliControl.landingGearState = 3;
		tree->plane.landingGearState = 4;
		EXPECT_EQ(Run("GET_LANDING_GEAR_STATE", { Of(Make(test.type, tree)) }).Int(), test.state)
		    << "type " << test.type << (test.heliHasGear ? " with gear" : "");
	}
}

TEST_F(Rdr3EntityNatives, ABoatAnswersAsWithoutTheGta5BoatFields)
{
	// A fresh boat holds its (rdr3) boat state.
	uint64_t boat = Of(Make(3));
	EXPECT_EQ(Run("IS_BOAT_WRECKED", { boat }).Int(), 0);
	EXPECT_EQ(Run("IS_BOAT_ANCHORED_AND_FROZEN", { boat }).Int(), 0);
	EXPECT_EQ(Run("DOES_BOAT_SINK_WHEN_WRECKED", { boat }).Int(), 1);
}

TEST_F(Rdr3EntityNatives, TheServerSettersDoNotExist)
{
	for (const char* native : { "CREATE_AUTOMOBILE", "CREATE_VEHICLE_SERVER_SETTER", "CREATE_PED", "CREATE_OBJECT_NO_OFFSET" })
	{
		// Looks the handler up by the hash of the name instead of calling it, so an absent native
		// shows as an empty optional.
		EXPECT_FALSE(ky::ScriptEngine::GetNativeHandler(ky::HashNativeName(native)).has_value()) << native;
	}
}
}
