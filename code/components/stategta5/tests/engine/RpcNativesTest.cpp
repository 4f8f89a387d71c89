// The RPC natives of a fixture description: the message a forwarded native
// sends its entity's owner, the wait for an owner, a creating native's handle
// taking over the client's creation, the getter's recorded value, and the
// message of a missing description.

#include "StateTestSupport.h"

#include "stategta5/engine/natives/RpcNatives.h"

#include "NameHash.h"
#include "stategta5/sync/SyncTreeBase.h"
#include "state/ScriptHandlePool.h"

#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using state_test::FloatArgument;

// Natives are registered from the fixture description, called the way a script calls them, and
// checked by the bytes they queue for a client. Each message opens with this hash, which is also
// how the tests pick out the messages to read. Reader then takes the fields one by one, so the
// order and width of the reads spell out the message layout. For creation, the id read from such a
// message is sent back in a clone packet to tie the script handle to the entity.
constexpr uint32_t kRpcNative = ky::HashName("msgRpcNative", ky::NameCase::AsWritten);

// Reads a message front to back, with each type giving the field's width. It keeps a reference, so
// the bytes must outlive the reader.
struct Reader
{
	const std::vector<uint8_t>& bytes;
	size_t at = 0;

	template<typename T>
	T Next()
	{
		T value{};
		EXPECT_LE(at + sizeof(T), bytes.size());
		if (at + sizeof(T) <= bytes.size())
		{
			std::memcpy(&value, bytes.data() + at, sizeof(T));
		}
		// The position moves on even when the read did not fit. A short message thus fails an
		// expectation and yields zeros, never reading past the end, and the later reads fail as
		// well.
		at += sizeof(T);
		return value;
	}
};

class RpcNatives : public state_test::EngineCase
{
protected:
	void SetUp() override
	{
		EngineCase::SetUp();
		ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_FIXTURE));
	}

	// Makes the car on the server without a client packet. An empty owner leaves it unowned, which
	// the waiting test depends on.
	SyncEntityRef Automobile(const ky::ClientRef& owner)
	{
		SyncEntityRef car = engine->CreateEntityFromTree(0, MakeSyncTree(0));
		if (owner)
		{
			std::unique_lock lock(car->ownerLock);
			car->owner = ky::ClientWeakRef(owner);
		}
		return car;
	}

	// The list carries the string's raw address, so the caller must keep the text alive until the
	// native returns. The handle passes through uint32_t first so that a negative one is not
	// sign-extended into the upper 32 bits.
	std::vector<uint64_t> SetterArguments(int32_t handle, const std::string& text)
	{
		return { uint64_t(uint32_t(handle)), 42, FloatArgument(1.5f), 1, uint64_t(text.c_str()), FloatArgument(1),
			     FloatArgument(2), FloatArgument(3) };
	}
};

TEST_F(RpcNatives, AForwardedNativeSendsTheOwnerOneMessage)
{
	SyncEntityRef car = Automobile(a);
	int32_t handle = engine->MakeScriptHandle(car);
	// Drops what was sent during setup, so the count below covers this call alone.
	state_test::ForgetSent(a);
	std::string text = "hi";
	state_test::CallNative("SET_TEST_ENTITY_VALUE", SetterArguments(handle, text));

	auto sent = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty());
	Reader message{ sent[0] };
	EXPECT_EQ(message.Next<uint32_t>(), kRpcNative);
	EXPECT_EQ(message.Next<uint64_t>(), 0x1122334455667788u);
	EXPECT_EQ(message.Next<uint32_t>(), 0xFFFFFFFFu) << "no calling resource";
	// The script handle has been translated: the client gets the object id.
	EXPECT_EQ(message.Next<uint32_t>(), car->objectId);
	EXPECT_EQ(message.Next<uint32_t>(), 42u);
	EXPECT_EQ(message.Next<uint32_t>(), FloatArgument(1.5f));
	EXPECT_EQ(message.Next<uint8_t>(), 1);
	// A string goes out as a 16-bit length and its characters, with no terminating zero.
	EXPECT_EQ(message.Next<uint16_t>(), 2);
	EXPECT_EQ(message.Next<char>(), 'h');
	EXPECT_EQ(message.Next<char>(), 'i');
	EXPECT_EQ(message.Next<uint32_t>(), FloatArgument(1));
	EXPECT_EQ(message.Next<uint32_t>(), FloatArgument(2));
	EXPECT_EQ(message.Next<uint32_t>(), FloatArgument(3));
	// Nothing may follow the last field that was read.
	EXPECT_EQ(message.at, sent[0].size());
}

TEST_F(RpcNatives, OnAnEntityWithoutAnOwnerTheMessageWaitsForOne)
{
	SyncEntityRef car = Automobile({});
	int32_t handle = engine->MakeScriptHandle(car);
	state_test::ForgetSent(a);
	state_test::ForgetSent(b);
	std::string text = "x";
	state_test::CallNative("SET_TEST_ENTITY_VALUE", SetterArguments(handle, text));
	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty());
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty());

	// The per-client tick runs the waiting callbacks once the entity's owner is confirmed.
	std::list<std::function<void(const ky::ClientRef&)>> waiting;
	{
		// The list is swapped out under the lock and run after it is released, so no callback runs
		// while clientSetsLock is held.
		std::unique_lock lock(car->clientSetsLock);
		waiting.swap(car->ownerCallbacks);
	}
	ASSERT_EQ(waiting.size(), 1u);
	waiting.front()(b);
	EXPECT_EQ(state_test::SentTo(b, kRpcNative).size(), 1u);
}

TEST_F(RpcNatives, ACreatingNativesHandleBindsToTheClientsCreation)
{
	state_test::ForgetSent(a);
	int32_t handle = int32_t(state_test::CallNative(
	    "CREATE_TEST_PED", { a->GetNetId(), 0x1234, FloatArgument(1), FloatArgument(2), FloatArgument(3) }));
	// The handle is given out at once, before the client has made anything, and resolves to no
	// entity until then.
	EXPECT_GE(handle, ky::kScriptHandleBase);
	EXPECT_FALSE(engine->GetEntityByHandle(handle)) << "nothing made yet";

	auto sent = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(sent.size(), 1u);
	Reader message{ sent[0] };
	message.Next<uint32_t>();
	EXPECT_EQ(message.Next<uint64_t>(), 0xAABBCCDD00000001u);
	message.Next<uint32_t>();
	uint32_t creationId = message.Next<uint32_t>();
	EXPECT_NE(creationId, 0u);
	EXPECT_EQ(message.Next<uint16_t>(), a->GetNetId());
	EXPECT_EQ(message.Next<uint32_t>(), 0x1234u);

	// An entity argument naming the pending creation carries its id with bit 31.
	std::string text = "y";
	state_test::CallNative("SET_TEST_ENTITY_VALUE", SetterArguments(handle, text));
	auto forwarded = state_test::SentTo(a, kRpcNative);
	// The creation message was not cleared, so the forwarded call is the second one, at index 1.
	ASSERT_EQ(forwarded.size(), 2u);
	Reader pending{ forwarded[1] };
	pending.Next<uint32_t>();
	pending.Next<uint64_t>();
	pending.Next<uint32_t>();
	EXPECT_EQ(pending.Next<uint32_t>(), creationId | 0x80000000u);

	Bits bits;
	// The client hands the creation id back as its token, which is the only link between the new
	// object 7 and the handle the script already holds.
	state_test::Create(bits, 0x5151, 7, creationId, 6);
	engine->ParseClonePacket(a, state_test::Bytes(bits));
	SyncEntityRef ped = engine->GetEntityByObjectId(7);
	ASSERT_TRUE(ped);
	EXPECT_EQ(ped->creationToken, creationId);
	EXPECT_EQ(engine->GetEntityByHandle(handle), ped);
	// The binding has to work both ways; a second handle for the same ped would leave the script
	// with two names for it.
	EXPECT_EQ(engine->MakeScriptHandle(ped), handle);
}

TEST_F(RpcNatives, AnUnknownTokenIsDroppedFromTheCreation)
{
	Bits bits;
	state_test::Create(bits, 0x5151, 9, 777777, 6);
	engine->ParseClonePacket(a, state_test::Bytes(bits));
	SyncEntityRef ped = engine->GetEntityByObjectId(9);
	ASSERT_TRUE(ped);
	// 777777 was not given out by any native here. The ped is still created, but with its token
	// cleared to 0.
	EXPECT_EQ(ped->creationToken, 0u);
}

TEST_F(RpcNatives, AGetterAnswersTheRecordedValue)
{
	SyncEntityRef car = Automobile(a);
	int32_t handle = engine->MakeScriptHandle(car);
	EXPECT_EQ(uint32_t(state_test::CallNative("GET_TEST_ENTITY_VALUE", { uint64_t(uint32_t(handle)) })), 0u) << "nothing recorded";
	std::string text = "z";
	state_test::CallNative("SET_TEST_ENTITY_VALUE", SetterArguments(handle, text));
	// No client answers in this test, so 42 comes from what the server recorded when the setter,
	// whose second argument it is, was called.
	EXPECT_EQ(uint32_t(state_test::CallNative("GET_TEST_ENTITY_VALUE", { uint64_t(uint32_t(handle)) })), 42u);
}

TEST_F(RpcNatives, AMissingDescriptionIsReportedOnce)
{
	state_test::ClearPrinted();
	// A path that cannot be loaded still returns true, so the result alone does not show that any
	// natives were registered.
	EXPECT_TRUE(ky::RegisterRpcNatives(instance, "/nonexistent/rpc_natives.json"));
	std::string printed = state_test::PrintedOn("server");
	const std::string text =
	    "Could not load rpc_natives.json. Is the server running from the correct directory, and is ostra_dir set?\n";
	// The whole output is compared, so a second report would fail here too.
	EXPECT_EQ(printed, text);
}
}
