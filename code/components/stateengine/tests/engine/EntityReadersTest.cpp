// The reading natives against golden trees: each entity is made from a
// creation body and one sync body as a client would send them (the test-side
// tree model writes the bodies, each node's bits spelled from a record), and
// the natives are called as a script calls them.

#include "StateTestSupport.h"

#include "../TreeModel.h"

#include "stateengine/src/sync/NodePrograms.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace
{
using namespace ky::sync;
using sync_test::Bits;

using Nodes = std::map<std::string, Bits>;

// Packs a record with the sync code's own node writer, then copies the result into the test
// model's bit string. A case can so state a node as plain field values, while the model still
// decides where the node sits in a body.
template<typename Record>
Bits Encoded(const Record& record)
{
	ky::BitBuffer out(size_t(1024));
	EncodeNode(kNodeProgram<Record>, &record, out);
	Bits bits;
	const uint8_t* data = out.GetData();
	// The loop ends at the last bit written, not at the end of its byte. Padding copied along
	// would push whatever follows this node in the body out of place.
	for (int i = 0; i < out.GetCurrentBit(); ++i)
	{
		// Bits are taken from the high end of each byte: bit 10 is data[1] shifted right by 7 - 2
		// = 5.
		bits.b((data[i / 8] >> (7 - i % 8)) & 1);
	}
	return bits;
}

using Call = state_test::NativeCall;

// Turns a set of named nodes into a live entity. Node encodes one record under its name, and Spawn
// has the model lay the set out as client bodies, parses them into a tree and hands the tree to
// the engine. The natives then see what a parse left behind, not fields set by hand.
class EntityReaders : public state_test::EngineCase
{
protected:
	// The handle of a server-held entity whose tree parsed these nodes.
	int32_t Spawn(int type, const Nodes& nodes)
	{
		// The tree that reads and the model that writes are made for the same type, since the
		// bodies carry bare bits and both sides must agree on the order of the nodes.
		std::shared_ptr<SyncTreeBase> tree = MakeSyncTree(type);
		sync_test::Model model(type);
		// Looks a node up by name and answers null for one the case did not give. The pointer
		// leads into the caller's map, which outlives both bodies, and the model's second argument
		// makes no difference to the answer.
		auto payload = [&](const std::string& name, int) -> const Bits* {
			auto it = nodes.find(name);
			return it == nodes.end() ? nullptr : &it->second;
		};
		// Type 1 is the creation and type 2 a later sync, parsed into the same tree in that order.
		// Both bodies draw on the one map, so a case need not say which of them carries a node.
		for (int syncType : { 1, 2 })
		{
			// Each body gets a parse state of its own, so the sync starts at its own first bit and
			// not where the creation's reading ended.
			SyncParseState state;
			state.buffer = ky::BitBuffer(model.ClientBody(syncType, 1, payload).bytes());
			state.frameIndex = 1;
			syncType == 1 ? tree->ParseCreate(state) : tree->Parse(state);
		}
		SyncEntityRef entity = engine->CreateEntityFromTree(type, tree);
		// An ASSERT cannot stand here: in gtest it returns nothing, and this function has to
		// return a handle.
		EXPECT_TRUE(entity);
		return engine->MakeScriptHandle(entity);
	}

	// The name is the key Spawn's lookup uses, and nothing ties it to the record's type. A
	// misspelled name is not reported: the node counts as not given, and the natives answer their
	// defaults.
	template<typename Record>
	static std::pair<std::string, Bits> Node(const char* name, const Record& record)
	{
		return { name, Encoded(record) };
	}
};

// One native call and its answer. The type of the answer also picks how the result is read, so 990
// and 800.0f are different expectations: the first reads an integer, the second a float.
struct Expect
{
	const char* native;
	std::vector<uint64_t> more; // arguments after the handle
	// An integer above the signed range, such as 0xDEADBEEF, has to be cast to int32_t where it is
	// written. The literal is unsigned and would otherwise match none of the three types.
	std::variant<int32_t, float, std::vector<float>> answer;
};

// Runs one case. The target is the first argument, be it an entity's handle, a player's net id or
// the address of the net id's text; for text the caller adds a record describing the argument.
void Check(const Expect& expect, uint64_t target, std::optional<ky::ArgumentRecord> record = std::nullopt)
{
	Call call;
	call.arguments = { target };
	call.record = std::move(record);
	call.arguments.insert(call.arguments.end(), expect.more.begin(), expect.more.end());
	// Run answers the error text, empty on success. A failure here leaves only this function, so
	// the caller's loop goes on to its next case.
	ASSERT_EQ(call.Run(expect.native), "") << expect.native;
	if (auto* value = std::get_if<int32_t>(&expect.answer))
	{
		EXPECT_EQ(call.Int(), *value) << expect.native;
	}
	else if (auto* number = std::get_if<float>(&expect.answer))
	{
		EXPECT_NEAR(call.Float(), *number, 1e-4) << expect.native;
	}
	else
	{
		const auto& vector = std::get<std::vector<float>>(expect.answer);
		// Only the components listed are compared. The tolerance is wider than for a single float
		// because coordinates are large: near 1700 neighbouring floats lie about 0.00012 apart,
		// more than 1e-4. At -27648 the gap is about 0.002, so there the answer must match
		// exactly.
		for (size_t i = 0; i < vector.size(); ++i)
		{
			EXPECT_NEAR(call.Float(int(i)), vector[i], 1e-3) << expect.native << " component " << i;
		}
	}
}

// Automobile 0, Object 5, Ped 6, Player 11: a player's entity belongs to its
// client.
TEST_F(EntityReaders, DeletingRemovesAnythingButAPlayer)
{
	for (int type : { 11, 0, 5, 6 })
	{
		int32_t handle = Spawn(type, {});
		// The reference is taken before the call, so the flag can be read afterwards whatever the
		// native does with the handle.
		SyncEntityRef entity = engine->GetEntityByHandle(handle);
		ASSERT_TRUE(entity);
		Call call;
		call.arguments = { uint64_t(handle) };
		// For a player too the call succeeds without an error text; the refusal shows only in the
		// flag, which stays false.
		ASSERT_EQ(call.Run("DELETE_ENTITY"), "");
		EXPECT_EQ(entity->deleting, type != 11) << "type " << type;
	}
}

TEST_F(EntityReaders, AnInvalidHandleFailsWithTheEntityText)
{
	Call call;
	// 0x20000 + (77 << 8) is 131072 + 19712 = 150784, and the text gives the handle in decimal.
	// The small number 12 below, asked of a vehicle native, must fail with the same wording.
	call.arguments = { 0x20000 + (77 << 8) };
	EXPECT_EQ(call.Run("GET_ENTITY_COORDS"), "Tried to access invalid entity: 150784");
	call.arguments = { 12 };
	EXPECT_EQ(call.Run("GET_VEHICLE_BODY_HEALTH"), "Tried to access invalid entity: 12");
}

// One car carries a different value in nearly every field, so a native that read a neighbouring
// field would give a number the case does not expect.
TEST_F(EntityReaders, AnAutomobileAnswersFromItsNodes)
{
	CVehicleCreationDataNode creation;
	creation.modelHash = 0x1234ABCD;
	creation.populationType = 7;
	CVehicleGameStateDataNode state;
	state.radioStation = 5;
	state.isEngineOn = true;
	state.handbrake = true;
	state.headlightsColour = 9;
	state.sirenOn = true;
	state.lockStatus = 2;
	// Bit 2 marks door 2 as open and goes with the position set for it below. Door 2 then answers
	// 11, while door 1 and the index 7 answer 0.
	state.doorsOpen = 0b100;
	state.doorPositions[2] = 11;
	state.lightsOn = true;
	state.hasBeenOwnedByPlayer = true;
	state.hasLockedPlayers = true;
	// Both the highest and the lowest bit are set, so a mask cut short or shifted on its way
	// shows. Read as a signed integer the expected value is negative.
	state.lockedPlayers = 0x80000001;
	CVehicleAppearanceDataNode look;
	look.primaryColour = 12;
	look.secondaryColour = 34;
	look.pearlescentColour = 56;
	look.wheelColour = 78;
	look.interiorColour = 90;
	look.dashboardColour = 91;
	// Only the secondary colour is custom. The primary's native must answer 0 beside the
	// secondary's 1, which tells the two flags apart.
	look.isSecondaryColourCustom = true;
	look.customSecondaryR = 1;
	look.customSecondaryG = 2;
	look.customSecondaryB = 3;
	look.dirtLevel = 4;
	// The native's argument is a bit number: bit 3 is set, so extra 3 answers 1 and extra 2
	// answers 0.
	look.extras = 0b1000;
	look.livery = 3;
	look.roofLivery = -1;
	look.windowTint = 2;
	look.tyreSmokeR = 10;
	look.tyreSmokeG = 20;
	look.tyreSmokeB = 30;
	std::memcpy(look.plateText, "QUO 1234", 8);
	look.plateTextIndex = 4;
	look.hornType = 0xDEADBEEF;
	// Health spelled out: the writer sends no tyre list. Engine 900, tank
	// -300, two tyres (burst, on its rim), health 777, body 950.
	Bits health = Bits().zeros(2).b(1).b(1).s(19, 900).s(19, -300).b(0).b(1).u(4, 2);
	// The loop must write exactly as many entries as the count of 2 just before it. The bits have
	// no markers between them, so an entry too many or too few would garble the health values that
	// follow.
	for (int tyre = 0; tyre < 2; ++tyre)
	{
		// From build 2060 on, each tyre's entry has one more bit in front.
		if (EnforcedBuild() >= 2060)
		{
			health.b(0);
		}
		// Tyre 0 gets the burst bit and tyre 1 the rim bit. The native's second argument picks
		// between them: (0, 0) and (1, 1) answer 1, while (0, 1) answers 0, as does (2, 0) for a
		// tyre beyond the two sent.
		health.b(tyre == 0).b(tyre == 1).zeros(2);
	}
	// The entity's health and the body's health differ on purpose here: GET_ENTITY_HEALTH has to
	// find 777 and GET_VEHICLE_BODY_HEALTH 950.
	health.b(0).s(19, 777).b(0).s(19, 950).b(0).u(4, 0).u(4, 0).b(0);
	CVehicleDamageStatusDataNode damage;
	damage.bulletDamaged = true;
	damage.hasBrokenWindows = true;
	damage.windowBroken[3] = true;
	CSectorDataNode sector{ 512, 513, 26 };
	const float kXY = programs::kSectorXY, kZ = programs::kSectorZ;
	// The offsets are whole numbers of quantisation steps, 1000 and 2000, so packing them into
	// bits loses nothing that the coordinates could miss.
	CSectorPositionDataNode offsets{ 1000 * kXY, 2000 * kXY, 1000 * kZ };
	CPhysicalVelocityDataNode velocity{ 3.0f, 4.0f, 0.0f };
	CEntityScriptGameStateDataNode script{ false, true };
	// The hash begins with a zero digit, so its text shows whether the native pads to eight
	// digits: it must read 0x0abcd123, in lower case.
	CEntityScriptInfoDataNode scriptInfo{ 0x0ABCD123, 0 };
	CVehicleSteeringDataNode steering{ 256 * 0.0019569471f };

	int32_t car = Spawn(0, { Node("CVehicleCreationDataNode", creation), Node("CVehicleGameStateDataNode", state),
	                         Node("CVehicleAppearanceDataNode", look), { "CVehicleHealthDataNode", health },
	                         Node("CVehicleDamageStatusDataNode", damage), Node("CSectorDataNode", sector),
	                         Node("CSectorPositionDataNode", offsets), Node("CPhysicalVelocityDataNode", velocity),
	                         Node("CEntityScriptGameStateDataNode", script), Node("CEntityScriptInfoDataNode", scriptInfo),
	                         Node("CVehicleSteeringDataNode", steering) });

	// The coordinates come from sector and offset. Sector 512 is the origin across, so x is the
	// offset alone; y in sector 513 is one sector of 54 further; z is 26 * 69 - 1700 = 94 plus its
	// offset. The speed is the length of the velocity, the root of 9 + 16, which is 5.
	const Expect cases[] = {
		{ "GET_ENTITY_COORDS", {}, std::vector<float>{ 1000 * kXY, 54 + 2000 * kXY, 26 * 69 + 1000 * kZ - 1700 } },
		{ "GET_ENTITY_MODEL", {}, int32_t(0x1234ABCD) },
		{ "GET_ENTITY_POPULATION_TYPE", {}, 7 },
		{ "GET_ENTITY_VELOCITY", {}, std::vector<float>{ 3.0f, 4.0f, 0.0f } },
		{ "GET_ENTITY_SPEED", {}, 5.0f },
		{ "GET_ENTITY_COLLISION_DISABLED", {}, 1 },
		{ "IS_ENTITY_POSITION_FROZEN", {}, 1 },
		{ "GET_ENTITY_HEALTH", {}, 777 },
		{ "GET_VEHICLE_RADIO_STATION_INDEX", {}, 5 },
		{ "GET_IS_VEHICLE_ENGINE_RUNNING", {}, 1 },
		{ "IS_VEHICLE_ENGINE_STARTING", {}, 0 },
		{ "GET_VEHICLE_HANDBRAKE", {}, 1 },
		{ "GET_VEHICLE_HEADLIGHTS_COLOUR", {}, 9 },
		{ "IS_VEHICLE_SIREN_ON", {}, 1 },
		{ "GET_VEHICLE_DOOR_LOCK_STATUS", {}, 2 },
		{ "GET_VEHICLE_DOOR_STATUS", { 2 }, 11 },
		{ "GET_VEHICLE_DOOR_STATUS", { 1 }, 0 },
		{ "GET_VEHICLE_DOOR_STATUS", { 7 }, 0 },
		{ "HAS_VEHICLE_BEEN_OWNED_BY_PLAYER", {}, 1 },
		{ "GET_VEHICLE_DOORS_LOCKED_FOR_PLAYER", {}, int32_t(0x80000001) },
		{ "GET_IS_VEHICLE_PRIMARY_COLOUR_CUSTOM", {}, 0 },
		{ "GET_IS_VEHICLE_SECONDARY_COLOUR_CUSTOM", {}, 1 },
		{ "GET_VEHICLE_DIRT_LEVEL", {}, 4.0f },
		{ "IS_VEHICLE_EXTRA_TURNED_ON", { 3 }, 1 },
		{ "IS_VEHICLE_EXTRA_TURNED_ON", { 2 }, 0 },
		{ "GET_VEHICLE_LIVERY", {}, 3 },
		{ "GET_VEHICLE_ROOF_LIVERY", {}, -1 },
		{ "GET_VEHICLE_WHEEL_TYPE", {}, 0 },
		{ "GET_VEHICLE_WINDOW_TINT", {}, 2 },
		{ "GET_VEHICLE_NUMBER_PLATE_TEXT_INDEX", {}, 4 },
		{ "GET_VEHICLE_HORN_TYPE", {}, int32_t(0xDEADBEEF) },
		{ "GET_VEHICLE_ENGINE_HEALTH", {}, 900.0f },
		{ "GET_VEHICLE_PETROL_TANK_HEALTH", {}, -300.0f },
		{ "GET_VEHICLE_BODY_HEALTH", {}, 950.0f },
		{ "IS_VEHICLE_TYRE_BURST", { 0, 0 }, 1 },
		{ "IS_VEHICLE_TYRE_BURST", { 0, 1 }, 0 },
		{ "IS_VEHICLE_TYRE_BURST", { 1, 1 }, 1 },
		{ "IS_VEHICLE_TYRE_BURST", { 2, 0 }, 0 },
		{ "HAS_VEHICLE_BEEN_DAMAGED_BY_BULLETS", {}, 1 },
		{ "IS_VEHICLE_WINDOW_INTACT", { 3 }, 0 },
		{ "IS_VEHICLE_WINDOW_INTACT", { 2 }, 1 },
		{ "IS_VEHICLE_WINDOW_INTACT", { 8 }, 1 },
		{ "GET_VEHICLE_STEERING_ANGLE", {}, 256 * 0.0019569471f },
	};
	for (const Expect& expect : cases)
	{
		Check(expect, uint64_t(car));
	}

	// Pointer results: one cell per value, as wide as a typed script's (four
	// bytes for an integer, one for a flag); a write past a cell shows in
	// the next one.
	int32_t cells[4] = {};
	Call call;
	// The same three addresses serve each of the calls below. The colours native must leave the
	// third cell at zero, which can be checked only before the three-part colours fill it. Each
	// call expects other numbers than the last one left, so a native that wrote nothing would
	// fail.
	call.arguments = { uint64_t(car), uint64_t(&cells[0]), uint64_t(&cells[1]), uint64_t(&cells[2]) };
	ASSERT_EQ(call.Run("GET_VEHICLE_COLOURS"), "");
	EXPECT_EQ(std::vector<int32_t>(cells, cells + 4), (std::vector<int32_t>{ 12, 34, 0, 0 }));
	ASSERT_EQ(call.Run("GET_VEHICLE_EXTRA_COLOURS"), "");
	EXPECT_EQ(std::vector<int32_t>(cells, cells + 2), (std::vector<int32_t>{ 56, 78 }));
	ASSERT_EQ(call.Run("GET_VEHICLE_INTERIOR_COLOUR"), "");
	EXPECT_EQ(cells[0], 90);
	ASSERT_EQ(call.Run("GET_VEHICLE_DASHBOARD_COLOUR"), "");
	EXPECT_EQ(cells[0], 91);
	ASSERT_EQ(call.Run("GET_VEHICLE_CUSTOM_SECONDARY_COLOUR"), "");
	EXPECT_EQ(std::vector<int32_t>(cells, cells + 4), (std::vector<int32_t>{ 1, 2, 3, 0 }));
	ASSERT_EQ(call.Run("GET_VEHICLE_TYRE_SMOKE_COLOR"), "");
	EXPECT_EQ(std::vector<int32_t>(cells, cells + 3), (std::vector<int32_t>{ 10, 20, 30 }));

	// The lights: the native's own result says they were read, then a flag per cell.
	uint8_t flags[3] = { 0xEE, 0xEE, 0xEE };
	// The bytes start as 0xEE, so a flag written as 0 differs from one never written. The third
	// byte is not passed: it must stay 0xEE, which a flag written wider than one byte would spoil.
	call.arguments = { uint64_t(car), uint64_t(&flags[0]), uint64_t(&flags[1]) };
	ASSERT_EQ(call.Run("GET_VEHICLE_LIGHTS_STATE"), "");
	EXPECT_EQ(call.Int(), 1);
	EXPECT_EQ(std::vector<uint8_t>(flags, flags + 3), (std::vector<uint8_t>{ 1, 0, 0xEE }));

	// Back to the handle alone. The text natives return an address in the first result slot, read
	// there as a C string.
	call.arguments = { uint64_t(car) };
	ASSERT_EQ(call.Run("GET_VEHICLE_NUMBER_PLATE_TEXT"), "");
	EXPECT_STREQ(reinterpret_cast<const char*>(call.slots[0]), "QUO 1234");
	// Only the script's name hash is known: it comes as text.
	ASSERT_EQ(call.Run("GET_ENTITY_SCRIPT"), "");
	EXPECT_STREQ(reinterpret_cast<const char*>(call.slots[0]), "0x0abcd123");
}

TEST_F(EntityReaders, SeatsAndAttachmentsAnswerHandles)
{
	// The car must be spawned before the ped: the ped's nodes name it by object id 8191, which is
	// the id the engine gives this first entity. The assertion further down holds that assumption.
	int32_t car = Spawn(0, {});
	CPedGameStateDataNode inCar;
	inCar.vehicleId = 8191;
	inCar.vehicleSeat = 0;
	CPedHealthDataNode hurt;
	hurt.maxHealth = 200;
	hurt.health = 0;
	hurt.armour = 50;
	hurt.sourceOfDamageId = 8191;
	hurt.causeOfDeath = 0xABCD;
	int32_t ped = Spawn(6, { Node("CPedGameStateDataNode", inCar), Node("CPedHealthDataNode", hurt) });

	// The seat table is the engine's, kept from the peds' seats.
	SyncEntityRef vehicle = engine->GetEntityByHandle(car);
	SyncEntityRef driver = engine->GetEntityByHandle(ped);
	ASSERT_EQ(vehicle->objectId, 8191u);
	// The tree offers its game state only as const, and the bodies sent here carry no seat table,
	// so the case writes the occupants in directly. The table holds object ids, while the natives
	// must answer script handles.
	auto* seats = const_cast<CVehicleGameStateDataNode*>(vehicle->syncTree->GetVehicleGameState());
	seats->occupants[0] = uint16_t(driver->objectId);
	seats->lastOccupants[0] = uint16_t(driver->objectId);

	// Scripts count seats from -1, so -1 is the table's place 0, where the ped sits. Seat 0 is
	// empty, and seat 40 lies past the seats; both answer 0 and not an error.
	const Expect carCases[] = {
		{ "GET_PED_IN_VEHICLE_SEAT", { uint64_t(-1) }, ped },
		{ "GET_PED_IN_VEHICLE_SEAT", { 0 }, 0 },
		{ "GET_PED_IN_VEHICLE_SEAT", { 40 }, 0 },
		{ "GET_LAST_PED_IN_VEHICLE_SEAT", { uint64_t(-1) }, ped },
	};
	for (const Expect& expect : carCases)
	{
		Check(expect, uint64_t(car));
	}
	// Argument 0 asks for the present vehicle and 1 for the last one, which this ped does not
	// have. The sources of damage and death are sent as an object id and come back as the car's
	// handle.
	const Expect pedCases[] = {
		{ "GET_VEHICLE_PED_IS_IN", { 0 }, car },
		{ "GET_VEHICLE_PED_IS_IN", { 1 }, 0 },
		{ "GET_ENTITY_HEALTH", {}, 0 },
		{ "GET_ENTITY_MAX_HEALTH", {}, 200 },
		{ "GET_PED_MAX_HEALTH", {}, 200 },
		{ "GET_PED_ARMOUR", {}, 50 },
		{ "GET_PED_CAUSE_OF_DEATH", {}, 0xABCD },
		{ "GET_PED_SOURCE_OF_DAMAGE", {}, car },
		{ "GET_PED_SOURCE_OF_DEATH", {}, car },
	};
	for (const Expect& expect : pedCases)
	{
		Check(expect, uint64_t(ped));
	}
}

TEST_F(EntityReaders, ATreeWithoutTheNodeGivesTheNativesDefault)
{
	// Two ways to lack a node: an object's tree has no place for vehicle or ped data, and the car
	// is asked for boat, aircraft and ped data of which it has none. Neither is an error.
	int32_t object = Spawn(5, {});
	int32_t car = Spawn(0, {});
	// Not each default is zero: a boat sinks and a window is intact unless a node says otherwise.
	// The coordinates are those of sector 0 with no offset: (0 - 512) * 54 = -27648, and -1700 for
	// the height.
	const Expect onObject[] = {
		{ "GET_ENTITY_HEALTH", {}, 0 },
		{ "GET_VEHICLE_BODY_HEALTH", {}, 0.0f },
		{ "DOES_BOAT_SINK_WHEN_WRECKED", {}, 1 },
		{ "IS_VEHICLE_WINDOW_INTACT", { 2 }, 1 },
		{ "GET_PED_IN_VEHICLE_SEAT", { uint64_t(-1) }, 0 },
		{ "GET_ENTITY_POPULATION_TYPE", {}, 0 },
		{ "GET_PED_SPECIFIC_TASK_TYPE", { 1 }, 0 },
		{ "GET_ENTITY_COORDS", {}, std::vector<float>{ -27648.0f, -27648.0f, -1700.0f } },
	};
	for (const Expect& expect : onObject)
	{
		Check(expect, uint64_t(object));
	}
	// The helicopter defaults differ by part: engine and body answer a full 1000 as integers, the
	// main rotor 0 as a float.
	const Expect onCar[] = {
		{ "IS_BOAT_WRECKED", {}, 0 },
		{ "DOES_BOAT_SINK_WHEN_WRECKED", {}, 1 },
		{ "GET_LANDING_GEAR_STATE", {}, 0 },
		{ "GET_VEHICLE_PED_IS_IN", { 0 }, 0 },
		{ "GET_PED_MAX_HEALTH", {}, 0 },
		{ "GET_HELI_ENGINE_HEALTH", {}, 1000 },
		{ "GET_HELI_BODY_HEALTH", {}, 1000 },
		{ "GET_HELI_MAIN_ROTOR_HEALTH", {}, 0.0f },
	};
	for (const Expect& expect : onCar)
	{
		Check(expect, uint64_t(car));
	}

	// Without the node the lights were not read: false, and both flags clear.
	uint8_t flags[2] = { 0xEE, 0xEE };
	Call call;
	// The flags start as 0xEE here as well, so the zeros expected below prove that the native
	// clears them even when it has nothing to read.
	call.arguments = { uint64_t(object), uint64_t(&flags[0]), uint64_t(&flags[1]) };
	ASSERT_EQ(call.Run("GET_VEHICLE_LIGHTS_STATE"), "");
	EXPECT_EQ(call.Int(), 0);
	EXPECT_EQ(std::vector<uint8_t>(flags, flags + 2), (std::vector<uint8_t>{ 0, 0 }));
	ASSERT_EQ(call.Run("GET_ENTITY_SCRIPT"), "");
	EXPECT_EQ(call.slots[0], 0u) << "no script: no text";
}

TEST_F(EntityReaders, BoatsPlanesHelisAndTrains)
{
	CBoatGameStateDataNode boatState;
	boatState.isAnchoredAndFrozen = true;
	boatState.wreckedAction = 2;
	int32_t boat = Spawn(2, { Node("CBoatGameStateDataNode", boatState) });
	for (const Expect& expect : { Expect{ "IS_BOAT_ANCHORED_AND_FROZEN", {}, 1 }, Expect{ "IS_BOAT_WRECKED", {}, 1 },
	                              Expect{ "DOES_BOAT_SINK_WHEN_WRECKED", {}, 1 } })
	{
		Check(expect, uint64_t(boat));
	}

	CPlaneGameStateDataNode planeState;
	planeState.landingGearState = 3;
	planeState.lockOnState = 2;
	// The target travels as an object id and is answered as a handle, so the boat has to exist
	// before the plane is made.
	planeState.lockOnTargetId = uint16_t(engine->GetEntityByHandle(boat)->objectId);
	int32_t plane = Spawn(9, { Node("CPlaneGameStateDataNode", planeState) });
	for (const Expect& expect : { Expect{ "GET_LANDING_GEAR_STATE", {}, 3 }, Expect{ "GET_VEHICLE_HOMING_LOCKON_STATE", {}, 2 },
	                              Expect{ "GET_VEHICLE_LOCK_ON_TARGET", {}, boat } })
	{
		Check(expect, uint64_t(plane));
	}

	CHeliHealthDataNode heliHealth;
	heliHealth.mainRotorHealth = 800;
	heliHealth.rearRotorHealth = 700;
	heliHealth.isTailBoomBroken = true;
	heliHealth.hasDamageValues = true;
	// These three stay clear of 1000, the answer without a node, so each shows that the value came
	// from the node.
	heliHealth.bodyHealth = 990;
	heliHealth.gasTankHealth = 980;
	heliHealth.engineHealth = 970;
	CHeliControlDataNode heliControl;
	// The node says the engine is off and the native whether it runs, so true here must be
	// answered with 0.
	heliControl.isEngineOff = true;
	int32_t heli = Spawn(4, { Node("CHeliHealthDataNode", heliHealth), Node("CHeliControlDataNode", heliControl) });
	for (const Expect& expect : { Expect{ "GET_HELI_MAIN_ROTOR_HEALTH", {}, 800.0f }, Expect{ "GET_HELI_TAIL_ROTOR_HEALTH", {}, 700.0f },
	                              Expect{ "IS_HELI_TAIL_BOOM_BROKEN", {}, 1 }, Expect{ "GET_IS_HELI_ENGINE_RUNNING", {}, 0 },
	                              Expect{ "GET_HELI_BODY_HEALTH", {}, 990 }, Expect{ "GET_HELI_GAS_TANK_HEALTH", {}, 980 },
	                              Expect{ "GET_HELI_ENGINE_HEALTH", {}, 970 } })
	{
		Check(expect, uint64_t(heli));
	}

	CTrainGameStateDataNode carriage;
	// A plane stands in for the engine carriage: the native only turns the id into a handle and
	// does not ask what kind of entity it names.
	carriage.engineCarriageId = engine->GetEntityByHandle(plane)->objectId;
	carriage.carriageIndex = 4;
	int32_t train = Spawn(13, { Node("CTrainGameStateDataNode", carriage) });
	for (const Expect& expect : { Expect{ "GET_TRAIN_CARRIAGE_ENGINE", {}, plane }, Expect{ "GET_TRAIN_CARRIAGE_INDEX", {}, 4 } })
	{
		Check(expect, uint64_t(train));
	}
}

TEST_F(EntityReaders, PedsTasksAndHeadings)
{
	CPedTaskTreeDataNode tasks;
	tasks.scriptCommand = 0x811E343C;
	tasks.scriptTaskStage = 3;
	CPedMovementGroupDataNode movement;
	movement.isStrafing = true;
	// Headings travel in 8 bits: 32 steps of a quarter turn.
	const float quarterTurn = 32 * 6.2831855f / 127;
	// The angle is a whole number of steps, so it survives the packing. 32 steps of 360 / 127
	// degrees make about 90.7 degrees, not 90, and the expected heading is worked out from the
	// same value in radians.
	CPedOrientationDataNode orientation{ 0.0f, quarterTurn };
	int32_t ped = Spawn(6, { Node("CPedTaskTreeDataNode", tasks), Node("CPedMovementGroupDataNode", movement),
	                         Node("CPedOrientationDataNode", orientation) });
	// The number that stands for no task depends on the build. Index 8 and the invalid index -1
	// must both answer it, whereas a tree without the node answers 0.
	int32_t emptyTask = ky::sync::EnforcedBuild() >= 2060 ? 531 : 530;
	const Expect cases[] = {
		{ "GET_PED_SCRIPT_TASK_COMMAND", {}, int32_t(0x811E343C) },
		{ "GET_PED_SCRIPT_TASK_STAGE", {}, 3 },
		{ "GET_PED_SPECIFIC_TASK_TYPE", { 8 }, emptyTask },
		{ "GET_PED_SPECIFIC_TASK_TYPE", { uint64_t(-1) }, emptyTask },
		{ "IS_PED_STRAFING", {}, 1 },
		{ "IS_PED_RAGDOLL", {}, 0 },
		{ "GET_PED_DESIRED_HEADING", {}, float(quarterTurn * 180 / M_PI) },
	};
	for (const Expect& expect : cases)
	{
		Check(expect, uint64_t(ped));
	}
}

TEST_F(EntityReaders, PlayersAreNamedByNetIdAndDefaultWithoutAnEntity)
{
	CPlayerWantedAndLOSDataNode wanted;
	wanted.wantedLevel = 3;
	wanted.fakeWantedLevel = 2;
	wanted.isEvading = true;
	// Zero is a real answer here: with argument 0 the native must give this 0, not the -1 it gives
	// for a player without an entity.
	wanted.timeInPursuit = 0;
	wanted.wantedPositionX = 100.0f;
	CPlayerGameStateDataNode state;
	state.team = 5;
	state.playerMaxHealth = 300;
	state.playerMaxArmour = 100;
	state.airDragMultiplier = 1.0f;
	state.weaponDamageModifier = 1.0f;
	state.meleeWeaponDamageModifier = 1.0f;
	state.isInvincible = true;
	int32_t handle = Spawn(11, { Node("CPlayerWantedAndLOSDataNode", wanted), Node("CPlayerGameStateDataNode", state) });
	{
		// Ties the new entity to client a, as the player natives go from the client to its entity.
		// The lock guards that field, and the braces release it before the natives run. The
		// reference is weak, so it does not keep the entity alive.
		auto data = engine->GetClientData(a);
		std::unique_lock lock(data->playerEntityLock);
		data->playerEntity = SyncEntityWeakRef(engine->GetEntityByHandle(handle));
	}
	// The text is a named local because its address goes into the calls as a bare number; it has
	// to live until the loop is done.
	std::string netIdText = std::to_string(a->GetNetId());
	const Expect cases[] = {
		{ "GET_PLAYER_WANTED_LEVEL", {}, 3 },
		{ "GET_PLAYER_FAKE_WANTED_LEVEL", {}, 2 },
		{ "IS_PLAYER_EVADING_WANTED_LEVEL", {}, 1 },
		{ "GET_PLAYER_TIME_IN_PURSUIT", { 0 }, 0 },
		{ "GET_PLAYER_TIME_IN_PURSUIT", { 1 }, -1 },
		{ "GET_PLAYER_TEAM", {}, 5 },
		{ "GET_PLAYER_MAX_HEALTH", {}, 300 },
		{ "GET_PLAYER_INVINCIBLE", {}, 1 },
		{ "GET_PLAYER_WEAPON_DAMAGE_MODIFIER", {}, 1.0f },
	};
	for (const Expect& expect : cases)
	{
		// Each case runs twice, with the net id as a number and as text, and both forms must name
		// the same player.
		Check(expect, a->GetNetId());
		Check(expect, uint64_t(netIdText.c_str()), state_test::TextAt(0, netIdText));
	}
	// b has no player entity: the defaults without a node.
	const Expect defaults[] = {
		{ "GET_PLAYER_MAX_HEALTH", {}, 100 },
		{ "GET_PLAYER_MAX_ARMOUR", {}, 100 },
		{ "GET_PLAYER_MELEE_WEAPON_DAMAGE_MODIFIER", {}, 1.0f },
		{ "GET_PLAYER_TIME_IN_PURSUIT", { 0 }, -1 },
		{ "GET_PLAYER_WANTED_LEVEL", {}, 0 },
	};
	// The maximum health of 100 here against the 300 of client a shows that the answer is the
	// default and not another player's value.
	for (const Expect& expect : defaults)
	{
		Check(expect, b->GetNetId());
	}
}
}
