// The intake of clone packets: what each command does to the registry, the
// acknowledgements that answer it, lockdown, and the creation filter.

#include "StateTestSupport.h"

#include "core/GameModeFlags.h"
#include "ServerClock.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stateengine/src/core/GameStateClientData.h"

#include "stateengine/src/intake/CloneDictionary.h"

#include <gtest/gtest.h>
#include <lz4.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace
{
using state_test::AckEntry;
using state_test::Create;
using state_test::kAutomobile;
using state_test::kPed;
using state_test::kPlayer;
using state_test::Sync;
using sync_test::Bits;

constexpr uint32_t kPackedAcks = 0x258dfdb4;

// Bodies are written bit by bit: a 3-bit command, then its fields. Command 1 creates, 2 syncs, 3
// removes, 5 carries a timestamp and 6 a frame index. A creation has its uniqifier before the id,
// a removal the id first. An acknowledgement repeats the command, then the id and uniqifier, or
// the timestamp and 0.
class CloneIntake : public state_test::EventRecordingCase
{
protected:
	// The answers to one netClones body.
	std::vector<state_test::PackedAcks> Send(const ky::ClientRef& client, const Bits& bits)
	{
		// Packets sent earlier are dropped first, so that the answers returned belong to this body
		// alone.
		state_test::ForgetSent(client);
		engine->ParseClonePacket(client, state_test::Bytes(bits));
		std::vector<state_test::PackedAcks> answers;
		for (const auto& packet : state_test::SentTo(client, kPackedAcks))
		{
			answers.push_back(state_test::DecodeAcks(packet));
		}
		return answers;
	}

	ky::sync::SyncEntityRef Entity(uint16_t id) { return engine->GetEntityByObjectId(id); }
};

// Three commands in one body give one answer whose entries stand in the order of the commands, the
// timestamp included.
TEST_F(CloneIntake, OnePacketOfCreationsIsAnsweredOnceWithEveryAcknowledgement)
{
	Bits bits;
	bits.u(3, 5).u(32, 123456);
	Create(bits, 0x1111, 1, 0, kPlayer);
	Create(bits, 0x2222, 2, 0, kAutomobile);
	auto answers = Send(a, bits);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].frameWord, 0u);
	EXPECT_EQ(answers[0].entries, (std::vector<AckEntry>{{5, 123456, 0}, {1, 1, 0x1111}, {1, 2, 0x2222}}));

	auto player = Entity(1);
	auto car = Entity(2);
	ASSERT_TRUE(player && car);
	EXPECT_EQ(player->type, int(kPlayer));
	EXPECT_EQ(car->uniqifier, 0x2222);
	EXPECT_EQ(car->GetOwner(), a);
	EXPECT_TRUE(player->passedFilter && car->passedFilter);
	EXPECT_EQ(TriggeredNames(), (std::vector<std::string>{"entityCreating", "entityCreating"}));
	{
		std::unique_lock lock(engine->objectIdsLock);
		EXPECT_TRUE(engine->objectIdsUsed.test(1) && engine->objectIdsUsed.test(2));
	}
	// The player's creation also leaves its script handle in the client's data, and that handle
	// must lead back to the same record.
	uint32_t handle = ky::AnyCast<uint32_t>(a->GetData("playerEntity"));
	EXPECT_EQ(engine->GetEntityByHandle(int32_t(handle)), player);
	auto data = engine->GetClientDataLocked(a);
	EXPECT_EQ(data->cloneTimestamp, 123456u);
	EXPECT_EQ(data->entitiesToSync.count(ky::EntityKey(2, 0x2222)), 1u);
}

// The frame index sits above the low eight bits of the answer's word: 77 << 8 = 19712. The second
// body has no frame index, yet its answer carries 77, so the index is remembered per client
// between packets, and from then on creations and timestamps get no entries of their own.
TEST_F(CloneIntake, AfterAFrameIndexEveryAnswerCarriesItAndNothingElse)
{
	Bits frame;
	frame.u(3, 6).u(32, 77);
	auto answers = Send(a, frame);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].frameWord, uint64_t(77) << 8);
	EXPECT_TRUE(answers[0].entries.empty());

	Bits more;
	more.u(3, 5).u(32, 9);
	Create(more, 7, 3, 0, kAutomobile);
	answers = Send(a, more);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].frameWord, uint64_t(77) << 8);
	EXPECT_TRUE(answers[0].entries.empty());
	EXPECT_TRUE(Entity(3)) << "the commands still take effect";
}

// The answer alone does not tell the second client that it was refused: the entry looks like that
// of an accepted creation. What shows the refusal is the record, which keeps the first creation's
// type, uniqifier and owner.
TEST_F(CloneIntake, ASecondCreationOfATakenIdIsAcknowledgedButRefused)
{
	Bits first;
	Create(first, 0x2222, 2, 0, kAutomobile);
	Send(a, first);
	Bits second;
	Create(second, 0x3333, 2, 0, 5);
	auto answers = Send(b, second);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].entries, (std::vector<AckEntry>{{1, 2, 0x3333}}));
	auto car = Entity(2);
	ASSERT_TRUE(car);
	EXPECT_EQ(car->type, int(kAutomobile));
	EXPECT_EQ(car->uniqifier, 0x2222);
	EXPECT_EQ(car->GetOwner(), a);
}

// Each attempt gets one thing wrong at a time: first the right uniqifier from a client that is not
// the owner, then the owner with a uniqifier one too high. Only the owner with the right one marks
// the car for deletion, though the stranger's commands are acknowledged as well.
TEST_F(CloneIntake, SyncsAndRemovalsCountOnlyFromTheOwnerWithTheRightUniqifier)
{
	Bits create;
	Create(create, 0x2222, 2, 0, kAutomobile);
	Send(a, create);
	auto car = Entity(2);
	ASSERT_TRUE(car);

	Bits strangers;
	Sync(strangers, 0x2222, 2);
	strangers.u(3, 3).u(13, 2).u(16, 0x2222);
	auto answers = Send(b, strangers);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].entries, (std::vector<AckEntry>{{2, 2, 0x2222}, {3, 2, 0x2222}}));
	EXPECT_FALSE(car->deleting);

	Bits wrongUniqifier;
	wrongUniqifier.u(3, 3).u(13, 2).u(16, 0x2223);
	Send(a, wrongUniqifier);
	EXPECT_FALSE(car->deleting);

	Bits ownRemoval;
	ownRemoval.u(3, 3).u(13, 2).u(16, 0x2222);
	answers = Send(a, ownRemoval);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].entries, (std::vector<AckEntry>{{3, 2, 0x2222}}));
	EXPECT_TRUE(car->deleting);
}

TEST_F(CloneIntake, TheLastOwnerSyncsForASecondAfterAHandOverAndItsTimestampMarksTheChange)
{
	Bits create;
	Create(create, 0x2222, 2, 0, kAutomobile);
	Send(a, create);
	auto car = Entity(2);
	ASSERT_TRUE(car);
	engine->ReassignEntity(2, b);
	ASSERT_EQ(car->GetOwner(), b);
	// The steps below hold references to the clients, so this one has to live as long as they do.
	const ky::ClientRef c = state_test::MakeClient(*instance, 2, "c");

	struct Step
	{
		const char* what;
		const ky::ClientRef& sender;
		uint64_t migratedAgoMs;
		bool accepted;
		// The sender's timestamp becomes the owner's change.
		bool marksChange;
	};
	const Step steps[] = {
		{"the new owner", b, 0, true, false},
		{"a client that never owned it", c, 0, false, false},
		{"the last owner at once", a, 0, true, true},
		// Well inside the second, so a loaded machine's pause between the
		// migration's time and the sync's reading of the clock cannot end it.
		{"the last owner a tenth of a second later", a, 100, true, true},
		{"the last owner two seconds later", a, 2000, false, false},
	};
	// An accepted sync stamps its arrival; 0 is no mark of a refusal, since
	// the server's clock reads 0 in the process's first millisecond.
	constexpr uint64_t kNotReceived = UINT64_MAX;
	uint32_t timestamp = 100;
	for (const Step& step : steps)
	{
		// The timestamp rises with each step, 200, 300, 400 and so on, because one below the
		// sender's stored timestamp would be kept out and the step would then test something else.
		timestamp += 100;
		// These fields are reset for each step, so that a mark left by an earlier sync cannot pass
		// for this one's.
		car->lastReceivedAt = kNotReceived;
		car->ownershipTimestamp = 0;
		// The migration's time is moved back instead of waiting, which lets the two-second case
		// run at once.
		car->lastMigratedAt = uint64_t(msec().count()) - step.migratedAgoMs;
		Bits sync;
		sync.u(3, 5).u(32, timestamp);
		Sync(sync, 0x2222, 2);
		Send(step.sender, sync);
		EXPECT_EQ(car->lastReceivedAt != kNotReceived, step.accepted) << step.what;
		// Only a sync accepted from the last owner writes the timestamp here, 400 in the third
		// step. The new owner's own sync leaves it at 0, and no step moves the ownership back.
		EXPECT_EQ(car->ownershipTimestamp, step.marksChange ? timestamp : 0u) << step.what;
		EXPECT_EQ(car->GetOwner(), b) << step.what;
	}
}

// The answer repeats the 100 that was sent, while the client's stored timestamp stays at 500: it
// never goes back.
TEST_F(CloneIntake, ATimestampBelowTheStoredOneIsEchoedButKeptOut)
{
	Bits high;
	high.u(3, 5).u(32, 500);
	Send(a, high);
	Bits low;
	low.u(3, 5).u(32, 100);
	auto answers = Send(a, low);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].entries, (std::vector<AckEntry>{{5, 100, 0}}));
	EXPECT_EQ(engine->GetClientDataLocked(a)->cloneTimestamp, 500u);
}

// The refused ped is acknowledged like the player beside it. Its client learns of the refusal
// through a pending removal, stored under both id and uniqifier, and id 20 must not stay marked as
// used, since no entity holds it.
TEST_F(CloneIntake, StrictLockdownRefusesARandomPedAndQueuesItsDeletionButNeverAPlayer)
{
	engine->SetGlobalLockdownMode("strict");
	Bits bits;
	Create(bits, 0x10, 20, 0, kPed);
	Create(bits, 0x11, 21, 0, kPlayer);
	auto answers = Send(a, bits);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].entries, (std::vector<AckEntry>{{1, 20, 0x10}, {1, 21, 0x11}}));
	EXPECT_FALSE(Entity(20));
	EXPECT_TRUE(Entity(21));
	auto data = engine->GetClientDataLocked(a);
	ASSERT_EQ(data->pendingRemovals.count(ky::EntityKey(20, 0x10)), 1u);
	EXPECT_EQ(data->pendingRemovals[ky::EntityKey(20, 0x10)].flags[0], 0);
	std::unique_lock lock(engine->objectIdsLock);
	EXPECT_FALSE(engine->objectIdsUsed.test(20));
}

// Both creations raise the event and both are cancelled, but the cancellation counts for the car
// alone. The car's record can still be found at this point: it is marked as deleting, not yet
// gone.
TEST_F(CloneIntake, ACancelledCreationIsRemovedUnlessItIsAPlayer)
{
	cancelEvent = "entityCreating";
	Bits bits;
	Create(bits, 0x1111, 1, 0, kPlayer);
	Create(bits, 0x2222, 2, 0, kAutomobile);
	Send(a, bits);
	auto player = Entity(1);
	auto car = Entity(2);
	ASSERT_TRUE(player && car);
	EXPECT_TRUE(car->deleting);
	EXPECT_FALSE(car->passedFilter);
	EXPECT_FALSE(player->deleting);
	EXPECT_TRUE(player->passedFilter);
}

// The creation announces a data length of 4000, far more than the body holds. The failed read must
// not move the position, or the timestamp command that follows directly after the length would be
// lost; its entry with 42 shows that it was read.
TEST_F(CloneIntake, ACreationLongerThanTheStreamReadsZeroDataAndGoesOn)
{
	Bits bits;
	bits.u(3, 1).u(16, 0x44).u(13, 9).u(32, 0).u(4, kAutomobile).u(12, 4000);
	bits.u(3, 5).u(32, 42);
	auto answers = Send(a, bits);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].entries, (std::vector<AckEntry>{{1, 9, 0x44}, {5, 42, 0}}));
	EXPECT_TRUE(Entity(9));
}

// An acknowledgement has the form of the removal it answers: command 3, the id, the uniqifier. Id
// and uniqifier together pick the pending entry, here the one left by the refused ped.
TEST_F(CloneIntake, AcknowledgementsOfRemovalsForgetThePendingDeletion)
{
	engine->SetGlobalLockdownMode("strict");
	Bits bits;
	Create(bits, 0x10, 20, 0, kPed);
	Send(a, bits);
	ASSERT_EQ(engine->GetClientDataLocked(a)->pendingRemovals.size(), 1u);
	Bits ack;
	ack.u(3, 3).u(13, 20).u(16, 0x10);
	engine->ParseAckPacket(a, state_test::Bytes(ack));
	EXPECT_TRUE(engine->GetClientDataLocked(a)->pendingRemovals.empty());
}

// The refused id is still acknowledged, and it must not be marked as used.
TEST_F(CloneIntake, TheLastIdOfTheLengthHackIsRefused)
{
	if (!ky::IsLengthHack())
	{
		GTEST_SKIP() << "13 bits cannot carry 0xFFFF";
	}
	Bits bits;
	Create(bits, 0x55, 0xFFFF, 0, kAutomobile);
	auto answers = Send(a, bits);
	ASSERT_EQ(answers.size(), 1u);
	EXPECT_EQ(answers[0].entries, (std::vector<AckEntry>{{1, 0xFFFF, 0x55}}));
	std::unique_lock lock(engine->objectIdsLock);
	EXPECT_FALSE(engine->objectIdsUsed.test(0xFFFF));
}

TEST_F(CloneIntake, ARoutedPacketIsDecompressedAgainstTheDictionary)
{
	Bits bits;
	bits.u(3, 5).u(32, 31337);
	std::vector<uint8_t> body = state_test::Bytes(bits);
	std::vector<char> dictionary(ky::kCloneDictionaryBytes);
	{
		const char* bin = std::getenv("QUOVAN_BIN_DIR");
		std::ifstream file(std::string(bin ? bin : ".") + "/ostra/stategta5/clone-dictionary.bin", std::ios::binary);
		file.read(dictionary.data(), std::streamsize(dictionary.size()));
	}
	LZ4_stream_t* stream = LZ4_createStream();
	// LZ4 keeps a pointer to the dictionary, not a copy, so the buffer has to stay in place until
	// the compression below is done.
	LZ4_loadDict(stream, dictionary.data(), int(dictionary.size()));
	// Four bytes for the packet type come before the compressed body. The room is LZ4's worst
	// case, which for a body this short is more than the body itself; the packet is cut to the
	// real length afterwards.
	std::vector<uint8_t> packet(4 + size_t(LZ4_compressBound(int(body.size()))));
	uint32_t type = 0x8db2dc65;
	std::memcpy(packet.data(), &type, 4);
	int n = LZ4_compress_fast_continue(stream, reinterpret_cast<const char*>(body.data()),
	                                   reinterpret_cast<char*>(packet.data() + 4), int(body.size()),
	                                   int(packet.size() - 4), 1);
	LZ4_freeStream(stream);
	ASSERT_GT(n, 0);
	packet.resize(4 + size_t(n));
	state_test::ForgetSent(a);
	engine->ParseGameStatePacket(a, packet);
	auto sent = state_test::SentTo(a, kPackedAcks);
	ASSERT_EQ(sent.size(), 1u);
	EXPECT_EQ(state_test::DecodeAcks(sent[0]).entries, (std::vector<AckEntry>{{5, 31337, 0}}));
}

// Three packets fail at different points: the first has the clone type in little-endian order but
// a body that LZ4 rejects, the second has another type, and the third is shorter than the type
// itself. None may bring an answer.
TEST_F(CloneIntake, PacketsThatDoNotDecompressOrAreNotClonesAreDropped)
{
	std::vector<uint8_t> packet = {0x65, 0xdc, 0xb2, 0x8d, 0xFF, 0xFF, 0xFF};
	state_test::ForgetSent(a);
	engine->ParseGameStatePacket(a, packet);
	packet[0] = 0;
	engine->ParseGameStatePacket(a, packet);
	engine->ParseGameStatePacket(a, {0x65});
	EXPECT_TRUE(state_test::SentTo(a, kPackedAcks).empty());
}
}
