// The RPC natives of a fixture description: the message a forwarded native
// sends its entity's owner, the wait for an owner, a creating native's handle
// taking over the client's creation, the getter's recorded value, and the
// message of a missing description; and of the shipped one: whom each kind
// of native goes to, blips (their handles, their state for a player who
// joins later, their names), getters that take what their setters take,
// gta5's own server setters and bad input.

#include "StateTestSupport.h"

#include "stateengine/src/natives/RpcNatives.h"

#include "NameHash.h"
#include "NativeHash.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/records/ScriptHandlePool.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using state_test::FloatArgument;

// Hash of the message's name, written as the first four bytes of a forwarded native's message.
// SentTo takes it to pick these messages out from whatever else a client was sent.
constexpr uint32_t kRpcNative = ky::HashName("msgRpcNative", ky::NameCase::AsWritten);

// Walks a sent message field by field, in the order the native wrote it. The fields carry no tags,
// so a test has to read them with exactly the written widths, and one wrong width shifts all that
// follow.
struct Reader
{
	// Held by reference, so the vector of sent messages a test reads from must outlive its Reader.
	const std::vector<uint8_t>& bytes;
	size_t at = 0;

	// Reading past the end fails the test but still returns, with a zeroed value. The bytes are
	// copied because a field may start at an odd offset, where a cast pointer would be misaligned.
	template<typename T>
	T Next()
	{
		T value{};
		// An ASSERT would not compile here, since gtest's fatal checks return void and this method
		// returns T.
		EXPECT_LE(at + sizeof(T), bytes.size());
		if (at + sizeof(T) <= bytes.size())
		{
			std::memcpy(&value, bytes.data() + at, sizeof(T));
		}
		// Moves on even after a short read, so later reads fail as well and a closing comparison
		// of the offset with the message's size cannot match by chance.
		at += sizeof(T);
		return value;
	}
};

// Runs the natives of the fixture description on the engine, instance and clients a and b that
// EngineCase provides.
class RpcNatives : public state_test::EngineCase
{
protected:
	void SetUp() override
	{
		EngineCase::SetUp();
		// A fatal failure in SetUp keeps the test body from running, so no test calls natives that
		// were never registered.
		ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_FIXTURE));
	}

	// Puts a vehicle into the engine directly, without a client's creation packet. An empty
	// reference leaves it ownerless, which is how the tests reach the paths that wait for an
	// owner.
	SyncEntityRef Automobile(const ky::ClientRef& owner)
	{
		SyncEntityRef car = engine->CreateEntityFromTree(0, MakeSyncTree(0));
		if (owner)
		{
			// The owner is written under ownerLock, as the entity's shared state requires even in
			// a test.
			std::unique_lock lock(car->ownerLock);
			car->owner = ky::ClientWeakRef(owner);
		}
		return car;
	}

	// Fills the eight slots of SET_TEST_ENTITY_VALUE: entity, integer, float, flag, text and three
	// floats. The text slot holds only a pointer, so the caller's string must stay alive through
	// the call; that is why the tests pass a named string and not a temporary.
	std::vector<uint64_t> SetterArguments(int32_t handle, const std::string& text)
	{
		// Going through uint32_t first keeps a handle from being sign-extended into the upper half
		// of its 64-bit slot.
		return { uint64_t(uint32_t(handle)), 42, FloatArgument(1.5f), 1, uint64_t(text.c_str()), FloatArgument(1),
			     FloatArgument(2), FloatArgument(3) };
	}
};

TEST_F(RpcNatives, AForwardedNativeSendsTheOwnerOneMessage)
{
	SyncEntityRef car = Automobile(a);
	int32_t handle = engine->MakeScriptHandle(car);
	// Drops whatever the setup caused to be sent, so the count below is about this one call.
	state_test::ForgetSent(a);
	std::string text = "hi";
	state_test::CallNative("SET_TEST_ENTITY_VALUE", SetterArguments(handle, text));

	auto sent = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty());
	Reader message{ sent[0] };
	// The head is 16 bytes: 4 for the message type, 8 for the native's hash and 4 for the calling
	// resource. The arguments follow and take 29 more here, 45 in all.
	EXPECT_EQ(message.Next<uint32_t>(), kRpcNative);
	EXPECT_EQ(message.Next<uint64_t>(), 0x1122334455667788u);
	EXPECT_EQ(message.Next<uint32_t>(), 0xFFFFFFFFu) << "no calling resource";
	// The script's handle means nothing to a client, so the message names the entity by its object
	// id instead.
	EXPECT_EQ(message.Next<uint32_t>(), car->objectId);
	EXPECT_EQ(message.Next<uint32_t>(), 42u);
	EXPECT_EQ(message.Next<uint32_t>(), FloatArgument(1.5f));
	// A flag shrinks from its 64-bit slot to one byte.
	EXPECT_EQ(message.Next<uint8_t>(), 1);
	// Text goes out as a 16-bit length and then its characters, with no terminator: 2, 'h', 'i'.
	EXPECT_EQ(message.Next<uint16_t>(), 2);
	EXPECT_EQ(message.Next<char>(), 'h');
	EXPECT_EQ(message.Next<char>(), 'i');
	EXPECT_EQ(message.Next<uint32_t>(), FloatArgument(1));
	EXPECT_EQ(message.Next<uint32_t>(), FloatArgument(2));
	EXPECT_EQ(message.Next<uint32_t>(), FloatArgument(3));
	// Nothing may trail the last argument; an extra field would leave the offset short of the
	// size.
	EXPECT_EQ(message.at, sent[0].size());
}

// With no owner to send to, the call is kept on the entity as an owner callback, and the message
// goes to whichever client that callback is later given.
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
		// The list is taken under its lock and run after the lock is released, so a callback is
		// free to use the entity itself.
		std::unique_lock lock(car->clientSetsLock);
		waiting.swap(car->ownerCallbacks);
	}
	ASSERT_EQ(waiting.size(), 1u);
	// The car's owner is still unset at this point: the client passed in decides who receives the
	// message.
	waiting.front()(b);
	EXPECT_EQ(state_test::SentTo(b, kRpcNative).size(), 1u);
}

// Follows one creation from start to end. The call returns a handle at once while the client is
// only asked to make the entity; the creation id in that request comes back as the token of the
// client's creation, and that match binds the handle to the real entity.
TEST_F(RpcNatives, ACreatingNativesHandleBindsToTheClientsCreation)
{
	state_test::ForgetSent(a);
	int32_t handle = int32_t(state_test::CallNative(
	    "CREATE_TEST_PED", { a->GetNetId(), 0x1234, FloatArgument(1), FloatArgument(2), FloatArgument(3) }));
	EXPECT_GE(handle, ky::kScriptHandleBase);
	EXPECT_FALSE(engine->GetEntityByHandle(handle)) << "nothing made yet";

	auto sent = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(sent.size(), 1u);
	Reader message{ sent[0] };
	message.Next<uint32_t>();
	// The type before this and the resource after it are read only to step over them; the creation
	// id comes first among the native's own fields.
	EXPECT_EQ(message.Next<uint64_t>(), 0xAABBCCDD00000001u);
	message.Next<uint32_t>();
	uint32_t creationId = message.Next<uint32_t>();
	EXPECT_NE(creationId, 0u);
	// A player argument takes 16 bits, unlike the 32 bits of an entity.
	EXPECT_EQ(message.Next<uint16_t>(), a->GetNetId());
	EXPECT_EQ(message.Next<uint32_t>(), 0x1234u);

	// An entity argument naming the pending creation carries its id with bit 31.
	std::string text = "y";
	state_test::CallNative("SET_TEST_ENTITY_VALUE", SetterArguments(handle, text));
	auto forwarded = state_test::SentTo(a, kRpcNative);
	// SentTo keeps accumulating, so the creation request is still at index 0 and the forwarded
	// setter is at index 1.
	ASSERT_EQ(forwarded.size(), 2u);
	Reader pending{ forwarded[1] };
	pending.Next<uint32_t>();
	pending.Next<uint64_t>();
	pending.Next<uint32_t>();
	EXPECT_EQ(pending.Next<uint32_t>(), creationId | 0x80000000u);

	Bits bits;
	// Plays the client's answer: object 7 is created with the creation id as its token.
	state_test::Create(bits, 0x5151, 7, creationId, 6);
	engine->ParseClonePacket(a, state_test::Bytes(bits));
	SyncEntityRef ped = engine->GetEntityByObjectId(7);
	ASSERT_TRUE(ped);
	EXPECT_EQ(ped->creationToken, creationId);
	EXPECT_EQ(engine->GetEntityByHandle(handle), ped);
	// The entity must keep the handle the script already holds. A fresh one would give a single
	// ped two handles, and scripts that compare them would see two entities.
	EXPECT_EQ(engine->MakeScriptHandle(ped), handle);
}

// A client may send a token the server never gave out, 777777 here. The entity is still made, but
// its token is cleared to 0 so that it cannot be taken for a pending creation.
TEST_F(RpcNatives, AnUnknownTokenIsDroppedFromTheCreation)
{
	Bits bits;
	state_test::Create(bits, 0x5151, 9, 777777, 6);
	engine->ParseClonePacket(a, state_test::Bytes(bits));
	SyncEntityRef ped = engine->GetEntityByObjectId(9);
	ASSERT_TRUE(ped);
	EXPECT_EQ(ped->creationToken, 0u);
}

// The setter's integer argument is recorded on the server as it is forwarded, so the getter goes
// from 0 to 42 without any answer from the client.
TEST_F(RpcNatives, AGetterAnswersTheRecordedValue)
{
	SyncEntityRef car = Automobile(a);
	int32_t handle = engine->MakeScriptHandle(car);
	EXPECT_EQ(uint32_t(state_test::CallNative("GET_TEST_ENTITY_VALUE", { uint64_t(uint32_t(handle)) })), 0u) << "nothing recorded";
	std::string text = "z";
	state_test::CallNative("SET_TEST_ENTITY_VALUE", SetterArguments(handle, text));
	EXPECT_EQ(uint32_t(state_test::CallNative("GET_TEST_ENTITY_VALUE", { uint64_t(uint32_t(handle)) })), 42u);
}

// A description that cannot be loaded does not fail registration: it still returns true and
// reports the problem on the console. Comparing the whole output, not searching in it, is what
// proves a single report.
TEST_F(RpcNatives, AMissingDescriptionIsReportedOnce)
{
	state_test::ClearPrinted();
	EXPECT_TRUE(ky::RegisterRpcNatives(instance, "/nonexistent/rpc_natives.json"));
	std::string printed = state_test::PrintedOn("server");
	const std::string text =
	    "Could not load rpc_natives.json. Is the server running from the correct directory, and is ostra_dir set?\n";
	EXPECT_EQ(printed, text);
}

// The shipped description over the fixture's.
class ShippedRpcNatives : public RpcNatives
{
protected:
	void SetUp() override
	{
		RpcNatives::SetUp();
		ASSERT_TRUE(ky::RegisterRpcNatives(instance, RPC_SHIPPED));
		// Blips reach only players who have joined, so both clients join here, before any test
		// makes one.
		state_test::Join(*instance, a);
		state_test::Join(*instance, b);
	}

	// Widens a handle without sign extension: -1 becomes 0x00000000FFFFFFFF and not all 64 bits
	// set.
	static uint64_t Slot(int32_t handle) { return uint64_t(uint32_t(handle)); }

	// Makes a blip at (x, 0, 0) and returns its handle.
	int32_t Blip(float x)
	{
		return int32_t(state_test::CallNative("ADD_BLIP_FOR_COORD", { FloatArgument(x), FloatArgument(0), FloatArgument(0) }));
	}

	// A text argument, as the runtimes pass one: a pointer to the text, kept
	// alive by the test.
	uint64_t Text(const std::string& text)
	{
		// Each string is allocated on its own. In a plain vector of strings, growth would move
		// short ones, whose characters lie inside the string object, and leave pointers handed out
		// earlier dangling.
		m_texts.push_back(std::make_unique<std::string>(text));
		return uint64_t(m_texts.back()->c_str());
	}

	std::vector<std::unique_ptr<std::string>> m_texts;

	// The handle of the client's player entity, at the position.
	int32_t Ped(const ky::ClientRef& owner, uint16_t objectId, float x, float y)
	{
		// The offsets keep the numbers of peds and cars apart: ped 1 is spawned with 0x1001, car 4
		// with 0x2004.
		Spawn(owner, uint16_t(0x1000 + objectId), objectId, state_test::kPlayer, state_test::PlayerPositionBody(x, y));
		SyncEntityRef ped = engine->GetEntityByObjectId(objectId);
		EXPECT_TRUE(ped);
		// The check above does not stop the helper, so a missing ped yields 0 here and no handle
		// is made from a null entity.
		return ped ? engine->MakeScriptHandle(ped) : 0;
	}

	int32_t Car(const ky::ClientRef& owner, uint16_t objectId)
	{
		Spawn(owner, uint16_t(0x2000 + objectId), objectId, state_test::kAutomobile, state_test::VehiclePositionBody(5, 0));
		return engine->MakeScriptHandle(engine->GetEntityByObjectId(objectId));
	}

	// Covers a and b only; a test that adds a third client has to forget that client's messages
	// itself.
	void ForgetAllSent()
	{
		state_test::ForgetSent(a);
		state_test::ForgetSent(b);
	}
};

// A handle, a net id and a net id as decimal text must all resolve to the same ped, so the three
// calls have to produce byte-identical messages.
TEST_F(ShippedRpcNatives, AnEntityNativeGoesToTheOwnerOfThePedItNames)
{
	int32_t ped = Ped(a, 1, 0, 0);
	ForgetAllSent();
	// The arguments after the entity: x, y and z, then four flags.
	const std::vector<uint64_t> coords{ FloatArgument(1), FloatArgument(2), FloatArgument(3), 1, 0, 0, 1 };
	std::vector<uint64_t> byHandle{ uint64_t(uint32_t(ped)) };
	byHandle.insert(byHandle.end(), coords.begin(), coords.end());
	std::vector<uint64_t> byNetId{ a->GetNetId() };
	byNetId.insert(byNetId.end(), coords.begin(), coords.end());
	std::string netIdText = std::to_string(a->GetNetId());
	std::vector<uint64_t> byNetIdText{ uint64_t(netIdText.c_str()) };
	byNetIdText.insert(byNetIdText.end(), coords.begin(), coords.end());
	state_test::CallNative("SET_ENTITY_COORDS", byHandle);
	state_test::CallNative("SET_ENTITY_COORDS", byNetId);
	// The slot holds a pointer, which looks like any other number. The argument record marks slot
	// 0 as text so that the native reads the characters behind it.
	state_test::CallNative("SET_ENTITY_COORDS", byNetIdText, state_test::TextAt(0, netIdText));

	state_test::MessageBytes expected;
	// Object id 1, the one the ped was spawned with, stands in the message whichever way the
	// script named it.
	expected.RpcHead("SET_ENTITY_COORDS").Put(uint32_t(1)).Floats({ 1, 2, 3 });
	expected.Put(uint8_t(1)).Put(uint8_t(0)).Put(uint8_t(0)).Put(uint8_t(1));
	auto sent = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(sent.size(), 3u);
	EXPECT_EQ(sent[0], expected.Bytes());
	EXPECT_EQ(sent[1], expected.Bytes()) << "a player's net id names the player's ped";
	EXPECT_EQ(sent[2], expected.Bytes()) << "so does its decimal text";
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty());
}

// The player itself is the target, not an entity: b has no ped here and still receives both calls,
// and the field is the 16-bit net id.
TEST_F(ShippedRpcNatives, APlayerNativeGoesToThatPlayer)
{
	ForgetAllSent();
	std::string netIdText = std::to_string(b->GetNetId());
	state_test::CallNative("SET_PLAYER_MODEL", { b->GetNetId(), 0xABCD1234 });
	state_test::CallNative("SET_PLAYER_MODEL", { uint64_t(netIdText.c_str()), 0xABCD1234 }, state_test::TextAt(0, netIdText));

	state_test::MessageBytes expected;
	expected.RpcHead("SET_PLAYER_MODEL").Put(uint16_t(b->GetNetId())).Put(uint32_t(0xABCD1234));
	auto sent = state_test::SentTo(b, kRpcNative);
	ASSERT_EQ(sent.size(), 2u) << "a player by net id and by its text";
	EXPECT_EQ(sent[0], expected.Bytes());
	EXPECT_EQ(sent[1], expected.Bytes());
	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty());
}

TEST_F(ShippedRpcNatives, ACreationAtAPositionGoesToTheNearestPlayerOnly)
{
	// c stands where b stands: a tie, which goes to the lowest net id.
	ky::ClientRef c = state_test::MakeClient(*instance, 2, "c");
	Ped(a, 1, 0, 0);
	Ped(b, 2, 100, 0);
	Ped(c, 3, 100, 0);
	ForgetAllSent();
	state_test::ForgetSent(c);
	// Creates the vehicle at (x, 0, 0). At 90, a is 90 away while b and c are both 10 away, so the
	// tie decides and b is asked. At 10, a is 10 away and the others 90, so a is asked.
	auto create = [](float x) {
		return int32_t(state_test::CallNative(
		    "CREATE_VEHICLE", { 0xB779A091, FloatArgument(x), FloatArgument(0), FloatArgument(0), FloatArgument(90), 1, 0 }));
	};
	int32_t far = create(90);
	int32_t near = create(10);

	auto toB = state_test::SentTo(b, kRpcNative);
	auto toA = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(toB.size(), 1u);
	ASSERT_EQ(toA.size(), 1u);
	EXPECT_TRUE(state_test::SentTo(c, kRpcNative).empty());
	uint32_t creationId = state_test::RpcCreationIdOf(toB[0]);
	state_test::MessageBytes expected;
	expected.RpcHead("CREATE_VEHICLE").Put(creationId).Put(uint32_t(0xB779A091)).Floats({ 90, 0, 0, 90 });
	// The two flags end the message; the four floats before them are the position and the heading.
	expected.Put(uint8_t(1)).Put(uint8_t(0));
	EXPECT_EQ(toB[0], expected.Bytes());
	// Two pending creations must not share an id, or one client's entity could bind to the other's
	// handle.
	EXPECT_NE(state_test::RpcCreationIdOf(toA[0]), creationId);

	// b's creation with the token makes the handle name it, and the entity
	// natives read it.
	EXPECT_GE(far, ky::kScriptHandleBase);
	EXPECT_NE(far, near);
	EXPECT_FALSE(engine->GetEntityByHandle(far));
	Bits bits;
	bits.u(3, 5).u(32, 1000);
	// The creation carries the token and the sync that follows carries the position, which is what
	// GET_ENTITY_COORDS reads back as 90.
	state_test::Create(bits, 0x3333, 5, creationId, state_test::kAutomobile);
	state_test::Sync(bits, 0x3333, 5, state_test::VehiclePositionBody(90, 0));
	engine->ParseClonePacket(b, state_test::Bytes(bits));
	ASSERT_TRUE(engine->GetEntityByHandle(far));
	state_test::NativeCall coords;
	coords.arguments = { uint64_t(uint32_t(far)) };
	// Run returns the native's error text, so an empty string means the call succeeded.
	ASSERT_EQ(coords.Run("GET_ENTITY_COORDS"), "");
	EXPECT_NEAR(coords.Float(0), 90.0f, 0.01f);
}

TEST_F(ShippedRpcNatives, ABlipIsMadeOnEveryClientUnderOneCreationId)
{
	ForgetAllSent();
	int32_t blip = int32_t(state_test::CallNative("ADD_BLIP_FOR_COORD", { FloatArgument(1), FloatArgument(2), FloatArgument(3) }));
	auto toA = state_test::SentTo(a, kRpcNative);
	auto toB = state_test::SentTo(b, kRpcNative);
	ASSERT_EQ(toA.size(), 1u);
	// Both clients must get the same bytes, creation id included, because later calls name the
	// blip by one value for all of them.
	ASSERT_EQ(toB, toA);
	uint32_t creationId = state_test::RpcCreationIdOf(toA[0]);
	// A blip's handle is its creation id plus 16777216 (2 to the 24th), so server and clients can
	// each derive it without another message. The creation carries the bare id; later calls carry
	// the handle.
	EXPECT_EQ(blip, int32_t(creationId + 16777216));
	state_test::MessageBytes made;
	made.RpcHead("ADD_BLIP_FOR_COORD").Put(creationId).Floats({ 1, 2, 3 });
	EXPECT_EQ(toA[0], made.Bytes());

	state_test::CallNative("SET_BLIP_SPRITE", { uint64_t(uint32_t(blip)), 7 });
	state_test::MessageBytes sprite;
	sprite.RpcHead("SET_BLIP_SPRITE").Put(uint32_t(blip)).Put(uint32_t(7));
	EXPECT_EQ(state_test::SentTo(a, kRpcNative).back(), sprite.Bytes());
	EXPECT_EQ(state_test::SentTo(b, kRpcNative).back(), sprite.Bytes());
	// Blip getters answer from what the server recorded when it sent the setter, and give 0 for a
	// value that was never set.
	EXPECT_EQ(int32_t(state_test::CallNative("GET_BLIP_SPRITE", { uint64_t(uint32_t(blip)) })), 7);
	EXPECT_EQ(int32_t(state_test::CallNative("GET_BLIP_COLOUR", { uint64_t(uint32_t(blip)) })), 0) << "nothing set";
}

// Giving each blip its own index as sprite exposes a shared handle: the later write would
// overwrite the earlier, and the getter would return the wrong index.
TEST_F(ShippedRpcNatives, EveryLiveBlipHasAHandleOfItsOwn)
{
	constexpr int kBlips = 1000;
	std::vector<int32_t> blips;
	for (int i = 0; i < kBlips; ++i)
	{
		blips.push_back(Blip(float(i)));
	}
	EXPECT_EQ(std::set<int32_t>(blips.begin(), blips.end()).size(), size_t(kBlips));
	for (int i = 0; i < kBlips; ++i)
	{
		state_test::CallNative("SET_BLIP_SPRITE", { Slot(blips[size_t(i)]), uint64_t(i) });
	}
	// Clears the messages of the thousand blips, so the exact comparison after the removal sees
	// one message. It also shows that the getters in between send nothing.
	ForgetAllSent();
	for (int i : { 0, 239, 240, 241, 999 })
	{
		EXPECT_EQ(int32_t(state_test::CallNative("GET_BLIP_SPRITE", { Slot(blips[size_t(i)]) })), i) << i;
	}

	// A removed blip's handle names nothing; the blips made after it take
	// handles no live blip holds.
	state_test::CallNative("REMOVE_BLIP", { Slot(blips[5]) });
	state_test::MessageBytes removed;
	removed.RpcHead("REMOVE_BLIP").Put(uint32_t(blips[5]));
	EXPECT_EQ(state_test::SentTo(a, kRpcNative), std::vector<std::vector<uint8_t>>{ removed.Bytes() });
	for (const char* native : { "SET_BLIP_SPRITE", "GET_BLIP_SPRITE", "REMOVE_BLIP" })
	{
		state_test::NativeCall call;
		// One argument list serves all three natives; the 1 is the sprite for the setter.
		call.arguments = { Slot(blips[5]), 1 };
		EXPECT_EQ(call.Run(native), "Tried to access invalid blip: " + std::to_string(blips[5])) << native;
	}
	int32_t later = Blip(1);
	// The count runs over all the handles made so far, the removed one included, so the new blip
	// does not reuse that handle either.
	EXPECT_EQ(std::count(blips.begin(), blips.end(), later), 0);
	// Values no live blip has: zero, the handle that creation id 0 would give, a negative number,
	// and the base of the entity handles, which is not a blip's.
	for (int64_t handle : { int64_t(0), int64_t(16777216), int64_t(-1), int64_t(ky::kScriptHandleBase) })
	{
		state_test::NativeCall call;
		call.arguments = { uint64_t(handle), 1 };
		EXPECT_NE(call.Run("SET_BLIP_COLOUR"), "") << handle;
	}
}

// The server keeps the live blips and the last call of each setter, and plays them to a client
// when it joins. For the kept blip that makes six messages: creation, colour, sprite and the three
// of its name.
TEST_F(ShippedRpcNatives, APlayerWhoJoinsLaterIsSentEveryLiveBlipWithItsLastState)
{
	int32_t gone = Blip(1);
	int32_t kept = Blip(2);
	state_test::CallNative("SET_BLIP_SPRITE", { Slot(kept), 1 });
	state_test::CallNative("SET_BLIP_COLOUR", { Slot(kept), 2 });
	// The second sprite replaces the first and moves behind the colour, so the replay is colour 2,
	// then sprite 3; the value 1 is never sent to the late player.
	state_test::CallNative("SET_BLIP_SPRITE", { Slot(kept), 3 });
	state_test::CallNative("BEGIN_TEXT_COMMAND_SET_BLIP_NAME", { Text("STRING") });
	state_test::CallNative("ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME", { Text("Garage") });
	state_test::CallNative("END_TEXT_COMMAND_SET_BLIP_NAME", { Slot(kept) });
	// Setting a value and then removing the blip must leave no trace: neither this sprite nor the
	// blip's creation may reach the late player.
	state_test::CallNative("SET_BLIP_SPRITE", { Slot(gone), 9 });
	state_test::CallNative("REMOVE_BLIP", { Slot(gone) });
	// A copy of what a has received so far, compared again after the join to show that the replay
	// goes to the newcomer alone.
	auto toA = state_test::SentTo(a, kRpcNative);

	ky::ClientRef c = state_test::MakeClient(*instance, 2, "c");
	EXPECT_TRUE(state_test::SentTo(c, kRpcNative).empty()) << "nothing before it joins";
	state_test::Join(*instance, c);
	std::vector<std::vector<uint8_t>> expected;
	state_test::MessageBytes made;
	// Taking 16777216 off the handle gives back the creation id that the original message carried.
	made.RpcHead("ADD_BLIP_FOR_COORD").Put(uint32_t(kept - 16777216)).Floats({ 2, 0, 0 });
	expected.push_back(made.Bytes());
	state_test::MessageBytes colour;
	colour.RpcHead("SET_BLIP_COLOUR").Put(uint32_t(kept)).Put(uint32_t(2));
	expected.push_back(colour.Bytes());
	state_test::MessageBytes sprite;
	sprite.RpcHead("SET_BLIP_SPRITE").Put(uint32_t(kept)).Put(uint32_t(3));
	expected.push_back(sprite.Bytes());
	state_test::MessageBytes begin;
	// The three name messages must stay in order and together, since the blip is named only by the
	// one that ends the command.
	begin.RpcHead("BEGIN_TEXT_COMMAND_SET_BLIP_NAME").Put(uint16_t(6));
	for (char letter : std::string("STRING"))
	{
		begin.Put(letter);
	}
	expected.push_back(begin.Bytes());
	state_test::MessageBytes name;
	name.RpcHead("ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME").Put(uint16_t(6));
	for (char letter : std::string("Garage"))
	{
		name.Put(letter);
	}
	expected.push_back(name.Bytes());
	state_test::MessageBytes end;
	end.RpcHead("END_TEXT_COMMAND_SET_BLIP_NAME").Put(uint32_t(kept));
	expected.push_back(end.Bytes());
	EXPECT_EQ(state_test::SentTo(c, kRpcNative), expected);
	EXPECT_EQ(state_test::SentTo(a, kRpcNative), toA) << "the players there before hear nothing again";

	// Joining again sends nothing twice; a call reaches the new player too.
	state_test::ForgetSent(c);
	state_test::Join(*instance, c);
	EXPECT_TRUE(state_test::SentTo(c, kRpcNative).empty());
	// A call made after the join is sent to the late player directly, as it is to those who were
	// there before.
	state_test::CallNative("SET_BLIP_ROUTE", { Slot(kept), 1 });
	EXPECT_EQ(state_test::SentTo(c, kRpcNative).size(), 1u);
}

// A name takes three natives, and only the last one names a blip. The first two are therefore held
// on the server, and ending the command sends all three at once.
TEST_F(ShippedRpcNatives, ABlipsNameGoesOutWhenItsTextCommandEnds)
{
	int32_t blip = Blip(1);
	ForgetAllSent();
	state_test::ClearPrinted();
	state_test::CallNative("BEGIN_TEXT_COMMAND_SET_BLIP_NAME", { Text("STRING") });
	state_test::CallNative("ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME", { Text("Shop") });
	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty()) << "held until it ends";
	state_test::CallNative("END_TEXT_COMMAND_SET_BLIP_NAME", { Slot(blip) });
	EXPECT_EQ(state_test::SentTo(a, kRpcNative).size(), 3u);
	EXPECT_EQ(state_test::SentTo(b, kRpcNative), state_test::SentTo(a, kRpcNative));

	// Out of order: nothing is sent, and the script hears why.
	ForgetAllSent();
	// Four calls for three warnings: an addition and an end with nothing begun, then a begin that
	// is accepted, then a second begin while that one is open. A command is left open, and the
	// steps below build on it.
	state_test::CallNative("ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME", { Text("lost") });
	state_test::CallNative("END_TEXT_COMMAND_SET_BLIP_NAME", { Slot(blip) });
	state_test::CallNative("BEGIN_TEXT_COMMAND_SET_BLIP_NAME", { Text("STRING") });
	state_test::CallNative("BEGIN_TEXT_COMMAND_SET_BLIP_NAME", { Text("STRING") });
	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty());
	std::string warnings = state_test::PrintedOn("script:#unknown:warning:players");
	for (const char* expected : { "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME was called with no text command begun",
	                              "END_TEXT_COMMAND_SET_BLIP_NAME was called with no text command begun",
	                              "BEGIN_TEXT_COMMAND_SET_BLIP_NAME began a text command while the last one was not "
	                              "ended" })
	{
		EXPECT_NE(warnings.find(expected), std::string::npos) << expected << "\n" << warnings;
	}

	// A command is bounded, and one ended on no blip is dropped with it.
	std::string failed;
	// The command left open above takes the texts. The loop stops at the first error, and 100 only
	// bounds it in case the limit is never reported.
	for (int i = 0; i < 100 && failed.empty(); ++i)
	{
		state_test::NativeCall call;
		call.arguments = { Text("x") };
		failed = call.Run("ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME");
	}
	EXPECT_EQ(failed, "ADD_TEXT_COMPONENT_SUBSTRING_PLAYER_NAME: a text command takes at most 64 texts.");
	state_test::NativeCall end;
	// Only one blip exists in this test, so the next handle up names none. The failed end must
	// also close the command, or its texts would end up in the next blip's name.
	end.arguments = { Slot(blip + 1) };
	EXPECT_EQ(end.Run("END_TEXT_COMMAND_SET_BLIP_NAME"), "Tried to access invalid blip: " + std::to_string(blip + 1));
	end.arguments = { Slot(blip) };
	EXPECT_EQ(end.Run("END_TEXT_COMMAND_SET_BLIP_NAME"), "");
	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty()) << "the command ended with the failed end";
}

// Script runtimes may pass 100 where a float is expected. Taken as raw float bits that is a tiny
// number close to zero, so the argument record's kinds decide whether a slot is converted: Integer
// 100 becomes 100.0f.
TEST_F(ShippedRpcNatives, AWholeNumberGivenForAFloatGoesOutAsThatNumber)
{
	Ped(a, 1, 0, 0);
	Ped(b, 2, 100, 0);
	ky::ArgumentRecord integers(ky::ArgumentKind::Unknown);
	for (int slot : { 0, 1, 2, 3 })
	{
		integers.Mark(slot, ky::ArgumentKind::Integer);
	}
	ForgetAllSent();
	state_test::CallNative("SET_ENTITY_COORDS", { a->GetNetId(), 100, 200, 30, 0, 0, 0, 0 }, integers);
	state_test::MessageBytes coords;
	coords.RpcHead("SET_ENTITY_COORDS").Put(uint32_t(1)).Floats({ 100, 200, 30 });
	// Four zero bytes at once: the four flags, all false.
	coords.Put(uint32_t(0));
	EXPECT_EQ(state_test::SentTo(a, kRpcNative), std::vector<std::vector<uint8_t>>{ coords.Bytes() });

	// A creation's place, and what a getter keeps, are the numbers too.
	ky::ArgumentRecord place(ky::ArgumentKind::Unknown);
	// Slots 1 to 4 are the position and the heading. Slot 0, the model, stays unmarked because it
	// really is an integer.
	for (int slot : { 1, 2, 3, 4 })
	{
		place.Mark(slot, ky::ArgumentKind::Integer);
	}
	int32_t car = int32_t(state_test::CallNative("CREATE_VEHICLE", { 0xB779A091, 95, 0, 0, 90, 1, 0 }, place));
	// This also tests the conversion: read as raw bits, 95 would be almost 0 and a, at the origin,
	// would have been asked instead of b.
	ASSERT_EQ(state_test::SentTo(b, kRpcNative).size(), 1u) << "b stands nearest (95, 0)";
	// The car is still pending, so the getter below answers from the recorded call, and that
	// record must hold 7.0, 8.0 and 9.0 and not the integers' bits.
	state_test::CallNative("SET_ENTITY_COORDS", { Slot(car), 7, 8, 9, 0, 0, 0, 0 }, integers);
	state_test::NativeCall where;
	where.arguments = { Slot(car) };
	ASSERT_EQ(where.Run("GET_ENTITY_COORDS"), "");
	EXPECT_EQ(std::vector<float>({ where.Float(0), where.Float(1), where.Float(2) }), std::vector<float>({ 7, 8, 9 }));

	// A float stays a float.
	ky::ArgumentRecord floats(ky::ArgumentKind::Unknown);
	floats.Mark(0, ky::ArgumentKind::Integer);
	// A slot marked Float already holds float bits. Converting it again would send 1069547520, the
	// integer with the same bits as 1.5f.
	floats.Mark(1, ky::ArgumentKind::Float);
	ForgetAllSent();
	state_test::CallNative("SET_ENTITY_HEADING", { a->GetNetId(), FloatArgument(1.5f) }, floats);
	state_test::MessageBytes heading;
	heading.RpcHead("SET_ENTITY_HEADING").Put(uint32_t(1)).Floats({ 1.5f });
	EXPECT_EQ(state_test::SentTo(a, kRpcNative), std::vector<std::vector<uint8_t>>{ heading.Bytes() });
}

TEST_F(ShippedRpcNatives, AGetterGivenAPlayersIdAsTextReadsThatPlayersPed)
{
	Ped(a, 1, 3, 4);
	std::string id = std::to_string(a->GetNetId());
	state_test::NativeCall coords;
	coords.arguments = { uint64_t(id.c_str()) };
	coords.record = state_test::TextAt(0, id);
	ASSERT_EQ(coords.Run("GET_ENTITY_COORDS"), "");
	EXPECT_NEAR(coords.Float(0), 3.0f, 0.01f);
	EXPECT_NEAR(coords.Float(1), 4.0f, 0.01f);
	// Text that is no number names nobody: the getter fails by its name, as
	// its setter does, rather than answer for an entity never meant.
	for (const char* native : { "GET_ENTITY_COORDS", "SET_ENTITY_COORDS" })
	{
		// The whole text has to be a number: letters, an empty string, a trailing space and a
		// trailing letter are all refused, even where the text starts with a valid net id.
		for (const std::string& text : { std::string("a"), std::string(), std::string("1 "), std::to_string(a->GetNetId()) + "x" })
		{
			state_test::NativeCall call;
			call.arguments = { uint64_t(text.c_str()) };
			call.record = state_test::TextAt(0, text);
			EXPECT_EQ(call.Run(native), std::string(native) +
			                                ": argument at index 0 must be an entity's handle, as a number or in "
			                                "decimal text, not text")
			    << native << " '" << text << "'";
		}
	}
}

// Getters resolve their entity argument by the same rules as setters: a handle or a net id both
// work, a dead handle is an error, and an absent player is a warning with an answer of 0.
TEST_F(ShippedRpcNatives, AGetterTakesWhatItsSetterTakesAndFailsWhereItFails)
{
	int32_t ped = Ped(a, 1, 3, 4);
	state_test::CallNative("SET_PED_ARMOUR", { a->GetNetId(), 50 });
	state_test::NativeCall coords;
	coords.arguments = { a->GetNetId() };
	ASSERT_EQ(coords.Run("GET_ENTITY_COORDS"), "") << "a player's net id names the player's ped";
	EXPECT_NEAR(coords.Float(0), 3.0f, 0.01f);
	EXPECT_NEAR(coords.Float(1), 4.0f, 0.01f);
	state_test::NativeCall armour;
	armour.arguments = { a->GetNetId() };
	ASSERT_EQ(armour.Run("GET_PED_ARMOUR"), "");
	armour.arguments = { Slot(ped) };
	// Still the result of the call by net id; it is read now because the next Run overwrites it.
	std::string byNetId = std::to_string(armour.Int());
	ASSERT_EQ(armour.Run("GET_PED_ARMOUR"), "");
	EXPECT_EQ(byNetId, std::to_string(armour.Int())) << "the same ped's synced armour";

	// A well-formed handle with no entity behind it: 131072 + 77 * 256 = 150784, the number in the
	// expected errors.
	constexpr uint64_t kNoEntity = ky::kScriptHandleBase + (77 << 8);
	state_test::ClearPrinted();
	for (const char* getter : { "GET_ENTITY_HEADING", "GET_VEHICLE_DIRT_LEVEL", "GET_ENTITY_HEALTH" })
	{
		state_test::NativeCall call;
		call.arguments = { kNoEntity };
		EXPECT_EQ(call.Run(getter), "Tried to access invalid entity: 150784") << getter;
		// Below the handle base the same 77 is read as a player's net id. That player is not
		// connected, so the call succeeds and answers 0.
		call.arguments = { 77 };
		EXPECT_EQ(call.Run(getter), "") << getter;
		EXPECT_EQ(call.slots[0], 0u) << getter << ": a player who is not there answers 0";
	}
	std::string warnings = state_test::PrintedOn("script:#unknown:warning:players");
	EXPECT_NE(warnings.find("GET_ENTITY_HEADING was given player 77, who is not connected or has no ped yet"),
	          std::string::npos)
	    << warnings;

	// What was kept for a creation goes with it when its player leaves.
	ky::ClientRef c = state_test::MakeClient(*instance, 2, "c");
	// At (500, 0) c is the nearest to the vehicle created there, so the pending creation belongs
	// to c and ends when c is removed.
	Ped(c, 9, 500, 0);
	int32_t car = int32_t(state_test::CallNative(
	    "CREATE_VEHICLE", { 0xB779A091, FloatArgument(500), FloatArgument(0), FloatArgument(0), FloatArgument(90), 1, 0 }));
	state_test::CallNative("SET_ENTITY_HEADING", { Slot(car), FloatArgument(45) });
	state_test::CallNative("SET_VEHICLE_DIRT_LEVEL", { Slot(car), FloatArgument(7) });
	state_test::NativeCall heading;
	heading.arguments = { Slot(car) };
	ASSERT_EQ(heading.Run("GET_ENTITY_HEADING"), "");
	EXPECT_EQ(heading.Float(), 45.0f) << "pending: what was sent";
	instance->GetComponent<ky::ClientRegistry>()->RemoveClient(c);
	// The setter fails too, not only the getters: the handle itself is gone along with the
	// recorded heading and dirt level.
	for (const char* native : { "SET_ENTITY_HEADING", "GET_ENTITY_HEADING", "GET_VEHICLE_DIRT_LEVEL" })
	{
		state_test::NativeCall call;
		call.arguments = { Slot(car), FloatArgument(1) };
		EXPECT_EQ(call.Run(native), "Tried to access invalid entity: " + std::to_string(car)) << native;
	}
}

// Two sources can answer a getter. Once the server holds the entity its synced state wins, even
// over a newer call that was sent; the recorded call is used only while the creation is pending.
TEST_F(ShippedRpcNatives, GettersAnswerTheServersReaderWheneverItHoldsTheEntity)
{
	int32_t ped = Ped(a, 1, 0, 0);
	// Making a ped inside a's car asks a to create it. No answer is ever played here, so this
	// handle stays pending for the whole test.
	int32_t pending = int32_t(state_test::CallNative(
	    "CREATE_PED_INSIDE_VEHICLE", { uint64_t(uint32_t(Car(a, 4))), 2, 0x1234, uint64_t(-1), 1, 0 }));
	ASSERT_GE(pending, ky::kScriptHandleBase);
	state_test::CallNative("SET_ENTITY_HEADING", { uint64_t(uint32_t(ped)), FloatArgument(90) });
	state_test::CallNative("SET_ENTITY_HEADING", { uint64_t(uint32_t(pending)), FloatArgument(45) });
	state_test::NativeCall heading;
	heading.arguments = { uint64_t(uint32_t(ped)) };
	ASSERT_EQ(heading.Run("GET_ENTITY_HEADING"), "");
	EXPECT_EQ(heading.Float(), 0.0f) << "the synced heading, not the one sent";
	heading.arguments = { uint64_t(uint32_t(pending)) };
	ASSERT_EQ(heading.Run("GET_ENTITY_HEADING"), "");
	EXPECT_EQ(heading.Float(), 45.0f) << "a pending creation: what was sent";

	// A player's setter paired with a player's reader: b has no ped, and the
	// reader's answer without one stands.
	EXPECT_EQ(int32_t(state_test::CallNative("GET_PLAYER_MAX_HEALTH", { b->GetNetId() })), 100);
	// The fixture's setter records 1 for b. The getter must still say 100, which shows that the
	// recorded value does not replace the reader's answer.
	state_test::CallNative("SET_TEST_PLAYER_FLAG", { b->GetNetId(), 1 });
	EXPECT_EQ(int32_t(state_test::CallNative("GET_PLAYER_MAX_HEALTH", { b->GetNetId() })), 100);
}

// The creation depends on the car's owner, and the armour call depends on the creation. Both queue
// on the car, in call order, so that the client makes the ped before it hears about it.
TEST_F(ShippedRpcNatives, ACreationInAVehicleNobodyOwnsWaitsWithTheCallsOnIt)
{
	SyncEntityRef car = Automobile({});
	int32_t carHandle = engine->MakeScriptHandle(car);
	ForgetAllSent();
	int32_t ped = int32_t(state_test::CallNative(
	    "CREATE_PED_INSIDE_VEHICLE", { uint64_t(uint32_t(carHandle)), 2, 0x1234, uint64_t(-1), 1, 0 }));
	ASSERT_GE(ped, ky::kScriptHandleBase);
	state_test::CallNative("SET_PED_ARMOUR", { uint64_t(uint32_t(ped)), 50 });
	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty());
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty());

	// The car's first owner makes the ped, then hears the call on it.
	std::list<std::function<void(const ky::ClientRef&)>> waiting;
	{
		std::unique_lock lock(car->clientSetsLock);
		waiting.swap(car->ownerCallbacks);
	}
	// The creation and the armour call, first to last.
	ASSERT_EQ(waiting.size(), 2u);
	for (const auto& callback : waiting)
	{
		callback(b);
	}
	auto sent = state_test::SentTo(b, kRpcNative);
	ASSERT_EQ(sent.size(), 2u);
	uint32_t creationId = state_test::RpcCreationIdOf(sent[0]);
	state_test::MessageBytes armour;
	// The ped has no object id yet, so the call names it by its creation id with bit 31 set.
	armour.RpcHead("SET_PED_ARMOUR").Put(creationId | 0x80000000u).Put(uint32_t(50));
	EXPECT_EQ(sent[1], armour.Bytes());

	// Once the car has its owner, calls on the pending ped go straight there.
	{
		// Running the callbacks by hand does not make b the owner, so the test sets it here.
		std::unique_lock lock(car->ownerLock);
		car->owner = ky::ClientWeakRef(b);
	}
	state_test::CallNative("SET_PED_ARMOUR", { uint64_t(uint32_t(ped)), 60 });
	// The third message, after the two the callbacks sent: this one went out at once and queued
	// nothing.
	EXPECT_EQ(state_test::SentTo(b, kRpcNative).size(), 3u);
}

// CREATE_PED has a server-side version, and loading the shipped description must not replace it
// with a forwarded one. The handle therefore names an entity immediately, and no client is asked
// for anything.
TEST_F(ShippedRpcNatives, Gta5KeepsItsOwnServerSetters)
{
	ForgetAllSent();
	int32_t ped = int32_t(state_test::CallNative(
	    "CREATE_PED", { 4, 0x1234, FloatArgument(1), FloatArgument(2), FloatArgument(3), FloatArgument(0), 1, 0 }));
	ASSERT_TRUE(engine->GetEntityByHandle(ped)) << "made on the server";
	EXPECT_EQ(int32_t(state_test::CallNative("GET_ENTITY_TYPE", { uint64_t(uint32_t(ped)) })), 1);
	EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty());
	EXPECT_TRUE(state_test::SentTo(b, kRpcNative).empty());
}

TEST_F(ShippedRpcNatives, BadInputFailsOrWarnsAndSendsNothing)
{
	int32_t ped = Ped(a, 1, 0, 0);
	int32_t car = Car(a, 4);
	constexpr uint64_t kNoEntity = ky::kScriptHandleBase + (77 << 8);
	// Too low to be a handle, so it is taken as the net id of a player who is not there.
	constexpr uint64_t kNotConnected = 77;
	// An empty error means the call is accepted and does nothing beyond a warning.
	struct Case
	{
		const char* native;
		std::vector<uint64_t> arguments;
		std::string error;
	};
	// An invalid handle fails in the first slot and in a later one alike. The last case repeats
	// the one before it on purpose, so that the warning is provoked twice and can be seen only
	// once.
	const Case cases[] = {
		{ "SET_VEHICLE_NUMBER_PLATE_TEXT", { uint64_t(uint32_t(car)), 0 }, "Argument at index 1 was null." },
		{ "SET_ENTITY_COORDS", { kNoEntity, 0, 0, 0 }, "Tried to access invalid entity: 150784" },
		{ "SET_PED_INTO_VEHICLE", { uint64_t(uint32_t(ped)), kNoEntity, uint64_t(-1) },
		  "Tried to access invalid entity: 150784" },
		{ "SET_PLAYER_MODEL", { kNotConnected, 0x1234 }, "" },
		{ "SET_ENTITY_COORDS", { kNotConnected, 0, 0, 0 }, "" },
		{ "SET_ENTITY_COORDS", { kNotConnected, 0, 0, 0 }, "" },
	};
	state_test::ClearPrinted();
	for (const Case& test : cases)
	{
		ForgetAllSent();
		state_test::NativeCall call;
		call.arguments = test.arguments;
		EXPECT_EQ(call.Run(test.native), test.error) << test.native;
		EXPECT_TRUE(state_test::SentTo(a, kRpcNative).empty()) << test.native;
	}
	std::string warnings = state_test::PrintedOn("script:#unknown:warning:players");
	EXPECT_NE(warnings.find("SET_PLAYER_MODEL was given a player that is not connected"), std::string::npos) << warnings;
	const std::string notThere = "SET_ENTITY_COORDS was given player 77, who is not connected or has no ped yet";
	EXPECT_NE(warnings.find(notThere), std::string::npos) << warnings;
	// The first and the last occurrence are the same one, so the text was printed exactly once.
	EXPECT_EQ(warnings.find(notThere), warnings.rfind(notThere)) << "once per resource and native";

	// No entity after the first argument is no entity, not an error.
	ForgetAllSent();
	state_test::NativeCall driveBy;
	// Slot 1 is an entity argument given as 0. Unlike the dead handle above it is allowed, and
	// goes out as object id 0.
	driveBy.arguments = { uint64_t(uint32_t(ped)), 0, uint64_t(uint32_t(car)), 0, 0, 0, 0, 0, 0, 0 };
	ASSERT_EQ(driveBy.Run("TASK_DRIVE_BY"), "");
	auto sent = state_test::SentTo(a, kRpcNative);
	ASSERT_EQ(sent.size(), 1u);
	Reader message{ sent[0] };
	// Steps over the 16-byte head to the entity fields: ped 1, no entity, car 4.
	message.at = 16;
	EXPECT_EQ(message.Next<uint32_t>(), 1u);
	EXPECT_EQ(message.Next<uint32_t>(), 0u);
	EXPECT_EQ(message.Next<uint32_t>(), 4u);
}

TEST_F(ShippedRpcNatives, APlayerLeavingMidCreationTakesTheCreationAlong)
{
	// Made after the description, as a server's clients are.
	ky::ClientRef c = state_test::MakeClient(*instance, 2, "c");
	// c never joins, yet it is asked to make the object: having the nearest ped is enough for a
	// creation, whereas blips wait for the join.
	Ped(c, 9, 0, 0);
	state_test::ForgetSent(c);
	int32_t object = int32_t(state_test::CallNative(
	    "CREATE_OBJECT", { 0x5678, FloatArgument(1), FloatArgument(0), FloatArgument(0), 1, 1, 0 }));
	ASSERT_EQ(state_test::SentTo(c, kRpcNative).size(), 1u) << "c's ped is the only one";
	ASSERT_GE(object, ky::kScriptHandleBase);

	// The pending creation can no longer be answered once its client is gone, so its handle stops
	// being valid and does not go on waiting.
	instance->GetComponent<ky::ClientRegistry>()->RemoveClient(c);
	state_test::NativeCall call;
	call.arguments = { uint64_t(uint32_t(object)), 0, 0, 0 };
	EXPECT_EQ(call.Run("SET_ENTITY_COORDS"), "Tried to access invalid entity: " + std::to_string(object));
	// Asking whether the entity exists is not an error on such a handle; the answer is simply 0.
	EXPECT_EQ(int32_t(state_test::CallNative("DOES_ENTITY_EXIST", { uint64_t(uint32_t(object)) })), 0);
}
}
