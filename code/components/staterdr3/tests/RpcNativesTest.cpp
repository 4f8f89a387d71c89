// The rdr3 RPC natives: with no description entry there is no CREATE_PED;
// a description that lists the creation natives makes them forwarding
// natives whose msgRpcNative reaches the player's client byte for byte, with
// creation ids of each kind's own; a server of another game registers
// nothing and prints nothing.

#include "Rdr3TestSupport.h"

#include "stateengine/src/natives/RpcNatives.h"

#include "NameHash.h"
#include "NativeHash.h"
#include "stateengine/src/records/ScriptHandlePool.h"
#include "ScriptEngine.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using state_test::FloatArgument;

constexpr uint32_t kRpcNative = ky::HashName("msgRpcNative", ky::NameCase::AsWritten);

void SetGame(const char* name)
{
	se::ScopedPrincipal console(se::Principal{ "system.console" });
	console::GetDefaultContext()->ExecuteSingleCommandDirect({ "set", "gamename", name });
}

bool Registered(const char* native)
{
	return ky::ScriptEngine::GetNativeHandler(ky::HashNativeName(native)).has_value();
}

class Rdr3RpcNatives : public state_test::EngineCase
{
};

// Runs first in a whole-binary run: nothing has registered the creation
// natives yet, and a server of another game registers none.
TEST_F(Rdr3RpcNatives, AnotherGameRegistersAndPrintsNothing)
{
	SetGame("gta5");
	state_test::ClearPrinted();
	EXPECT_TRUE(ky::RegisterRpcNatives(instance, RPC_FIXTURE));
	EXPECT_TRUE(ky::RegisterRpcNatives(instance, "/nonexistent/rpc_natives.json"));
	SetGame("rdr3");
	EXPECT_FALSE(Registered("CREATE_PED"));
	EXPECT_EQ(state_test::PrintedOn("server"), "");
}

// rdr3 makes no entities on the server: its creation natives are the
// players' clients', and go to the player nearest the position.
TEST_F(Rdr3RpcNatives, TheShippedDescriptionForwardsTheCreationNatives)
{
	state_test::ClearPrinted();
	ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_SHIPPED));
	EXPECT_EQ(state_test::PrintedOn("server"), "") << "the shipped description is read";
	ASSERT_TRUE(Registered("CREATE_PED"));
	ASSERT_TRUE(Registered("CREATE_OBJECT_NO_OFFSET"));

	state_test::ForgetSent(a);
	state_test::ForgetSent(b);
	int32_t ped = int32_t(state_test::CallNative(
	    "CREATE_PED", { 4, 0xBEEF, FloatArgument(1), FloatArgument(2), FloatArgument(3), FloatArgument(90), 1, 0 }));
	EXPECT_GE(ped, ky::kScriptHandleBase);
	EXPECT_FALSE(engine->GetEntityByHandle(ped)) << "pending until the client makes it";
	// Neither player has a ped: the lowest net id.
	auto sent = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty());
	state_test::MessageBytes expected;
	expected.RpcHead("CREATE_PED").Put(state_test::RpcCreationIdOf(sent[0])).Put(uint32_t(4)).Put(uint32_t(0xBEEF));
	expected.Floats({ 1, 2, 3, 90 }).Put(uint8_t(1)).Put(uint8_t(0));
	EXPECT_EQ(sent[0], expected.Bytes());
}

TEST_F(Rdr3RpcNatives, AMissingDescriptionIsReportedOnce)
{
	state_test::ClearPrinted();
	EXPECT_TRUE(ky::RegisterRpcNatives(instance, "/nonexistent/rpc_natives.json"));
	EXPECT_EQ(state_test::PrintedOn("server"),
	          "Could not load rpc_natives.json. Is the server running from the correct directory, and is ostra_dir set?\n");
}

TEST_F(Rdr3RpcNatives, CreatePedIsForwardedToThePlayersClient)
{
	ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_FIXTURE));
	state_test::ForgetSent(a);
	state_test::ForgetSent(b);
	const std::vector<uint64_t> arguments{ b->GetNetId(), 0xBEEF, FloatArgument(1.5f), FloatArgument(-2), FloatArgument(3),
		                                   FloatArgument(90), 1 };
	int32_t first = int32_t(state_test::CallNative("CREATE_PED", arguments));
	int32_t second = int32_t(state_test::CallNative("CREATE_PED", arguments));

	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty()) << "only the player's client";
	auto sent = state_test::SentTo(b, kRpcNative);
	ASSERT_EQ(sent.size(), 2u);
	uint32_t firstId = state_test::RpcCreationIdOf(sent[0]);
	EXPECT_NE(firstId, 0u);
	EXPECT_EQ(state_test::RpcCreationIdOf(sent[1]), uint32_t(uint64_t(firstId) * 48271 % 2147483647)) << "the entity kind's generator";

	state_test::MessageBytes expected;
	expected.Put(kRpcNative).Put(uint64_t(0x00000000C0FFEE01)).Put(uint32_t(0xFFFFFFFF)).Put(firstId);
	expected.Put(uint16_t(b->GetNetId())).Put(uint32_t(0xBEEF));
	for (float value : { 1.5f, -2.0f, 3.0f, 90.0f })
	{
		expected.Put(uint32_t(FloatArgument(value)));
	}
	expected.Put(uint8_t(1));
	EXPECT_EQ(sent[0], expected.Bytes());

	// The handles name the pending creations until b's clone takes one.
	EXPECT_GE(first, ky::kScriptHandleBase);
	EXPECT_NE(first, second);
	EXPECT_FALSE(engine->GetEntityByHandle(first));
}

TEST_F(Rdr3RpcNatives, CreateObjectIsAnObjectKindNative)
{
	ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_FIXTURE));
	state_test::Join(*instance, a);
	state_test::ForgetSent(a);
	const std::vector<uint64_t> arguments{ a->GetNetId(), 0xF00D, FloatArgument(0), FloatArgument(0), FloatArgument(0) };
	int32_t first = int32_t(state_test::CallNative("CREATE_OBJECT_NO_OFFSET", arguments));
	int32_t second = int32_t(state_test::CallNative("CREATE_OBJECT_NO_OFFSET", arguments));

	auto sent = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(sent.size(), 2u) << "every joined client";
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty()) << "b has not joined";
	uint32_t firstId = state_test::RpcCreationIdOf(sent[0]);
	uint32_t secondId = state_test::RpcCreationIdOf(sent[1]);
	EXPECT_EQ(firstId, 1u) << "a new server's first object";
	EXPECT_EQ(secondId, 2u);
	EXPECT_EQ(first, int32_t(firstId + 16777216));
	EXPECT_EQ(second, int32_t(secondId + 16777216));

	state_test::MessageBytes expected;
	expected.Put(kRpcNative).Put(uint64_t(0x00000000C0FFEE02)).Put(uint32_t(0xFFFFFFFF)).Put(firstId);
	expected.Put(uint16_t(a->GetNetId())).Put(uint32_t(0xF00D));
	for (int i = 0; i < 3; ++i)
	{
		expected.Put(uint32_t(FloatArgument(0)));
	}
	EXPECT_EQ(sent[0], expected.Bytes());
}
}
