// The server setters: a created entity's tree holds the model and the
// position in its encoded nodes, and a creation without a free id is
// refused with an error naming the model.

#include "StateTestSupport.h"

#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/entities/EntityList.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ky::sync;

// Each test calls a setter as a script would and resolves the returned handle to an entity, or
// expects handle 0 and an error on the "stategta5" channel. Model, script and position are read
// back through the entity's sync tree, so the checks cover what the setter stored there and not
// just its arguments.
class ServerSetters : public state_test::EngineCase
{
protected:
	static int32_t Run(const char* native, const std::vector<uint64_t>& arguments)
	{
		return int32_t(state_test::CallNative(native, arguments));
	}

	static uint64_t F(float value) { return state_test::FloatArgument(value); }

	void ExpectAt(const SyncEntityRef& entity, float x, float y, float z)
	{
		float position[3];
		entity->syncTree->GetPosition(position);
		// The position comes back from encoded nodes and is not bit-exact; z is given twice the
		// tolerance of x and y.
		EXPECT_NEAR(position[0], x, 0.01f);
		EXPECT_NEAR(position[1], y, 0.01f);
		EXPECT_NEAR(position[2], z, 0.02f);
	}
};

TEST_F(ServerSetters, EachSetterMakesAServerOwnedEntityWithItsModelAndPosition)
{
	struct Case
	{
		const char* native;
		std::vector<uint64_t> arguments;
		int32_t type;
	};
	const uint32_t model = 0xB779A091;
	const Case cases[] = {
		{ "CREATE_AUTOMOBILE", { model, F(100.5f), F(-200.25f), F(30.0f), F(90.0f) }, 0 },
		{ "CREATE_PED", { 4, model, F(100.5f), F(-200.25f), F(30.0f), F(90.0f), 1, 0 }, 6 },
		{ "CREATE_OBJECT_NO_OFFSET", { model, F(100.5f), F(-200.25f), F(30.0f), 1, 0, 0 }, 5 },
	};
	// Ids are handed out from the top down, so without the length hack the three rows get 8191,
	// 8190 and 8189. The decrement sits inside the check below, which evaluates it once per row.
	uint32_t expectedId = ky::IsLengthHack() ? 0xFFFE : 8191;
	for (const Case& c : cases)
	{
		int32_t handle = Run(c.native, c.arguments);
		SyncEntityRef entity = engine->GetEntityByHandle(handle);
		ASSERT_TRUE(entity) << c.native;
		EXPECT_EQ(entity->type, c.type) << c.native;
		EXPECT_EQ(entity->objectId, expectedId--) << c.native;
		EXPECT_FALSE(entity->GetOwner());
		uint32_t hash = 0;
		ASSERT_TRUE(entity->syncTree->GetModelHash(hash));
		EXPECT_EQ(hash, model) << c.native;
		// A script entity (of no resource here), so the world tick keeps it.
		uint32_t script = 0;
		ASSERT_TRUE(entity->syncTree->GetScriptHash(script));
		EXPECT_EQ(script, 0xFFFFFFFFu) << c.native;
		ExpectAt(entity, 100.5f, -200.25f, 30.0f);
		// The creation nodes went out as encoded bits a client can read.
		ky::BitBuffer out(size_t(2400));
		SyncUnparseState state;
		state.buffer = &out;
		state.syncType = 1;
		EXPECT_TRUE(entity->syncTree->Unparse(state));
		// Requires real content in the buffer, as a true result alone would not show that anything
		// was written.
		EXPECT_GT(out.GetCurrentBit(), 32) << c.native;
	}
}

TEST_F(ServerSetters, TheVehicleSetterTakesItsTypeByName)
{
	std::string heli = "heli";
	// The type name is passed as a raw address, so the string has to live until the call returns.
	int32_t handle = Run("CREATE_VEHICLE_SERVER_SETTER", { 77, uint64_t(heli.c_str()), F(1), F(2), F(3), F(0) });
	SyncEntityRef entity = engine->GetEntityByHandle(handle);
	ASSERT_TRUE(entity);
	EXPECT_EQ(entity->type, 4);

	state_test::ClearPrinted();
	std::string unknown = "hovercraft";
	// An unknown name yields handle 0 and does not fall back to some other vehicle type.
	EXPECT_EQ(Run("CREATE_VEHICLE_SERVER_SETTER", { 77, uint64_t(unknown.c_str()), F(1), F(2), F(3), F(0) }), 0);
	EXPECT_NE(state_test::PrintedOn("stategta5").find("unknown vehicle type \"hovercraft\""), std::string::npos);
}

TEST_F(ServerSetters, WithoutAFreeIdTheCreationIsRefusedNamingTheModel)
{
	{
		// The inner scope releases objectIdsLock before the native runs, as the creation needs the
		// id set itself. Id 0 stays unmarked, and the refusal below shows that it is not handed
		// out.
		std::unique_lock lock(engine->objectIdsLock);
		for (uint32_t id = 1; id < ky::kObjectIdSpace; ++id)
		{
			engine->objectIdsUsed.set(id);
		}
	}
	state_test::ClearPrinted();
	EXPECT_EQ(Run("CREATE_AUTOMOBILE", { 0x1234, F(0), F(0), F(0), F(0) }), 0);
	// The model is printed in both forms: 0x1234 is 4660.
	EXPECT_NE(state_test::PrintedOn("stategta5").find("model 4660 (0x00001234)"), std::string::npos)
		<< state_test::PrintedOn("stategta5");
	std::shared_lock lock(engine->entityListLock);
	// A refused creation must not leave a half-made entity in the list.
	EXPECT_TRUE(engine->entityList.empty());
}
}
