// The client protocol's examples (docs/protocol.md) whose effect shows only
// in the engine, fed to it as they stand: the netClones that gives client A
// its ped, B's netAcks of that ped's creation and the two frame
// acknowledgements, whose frame numbers are those of a fresh engine's first
// passes. And every message the engine takes is in the protocol's index.

#include "StateTestSupport.h"

#include "messages/HandlerMapComponent.h"
#include "NameHash.h"
#include "ProtocolDoc.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

namespace
{
constexpr uint32_t kPackedClones = 0x81e1c835;
constexpr uint32_t kCreate = 1;
// A's ped as the doc's netClones makes it.
constexpr uint16_t kPedId = 1;
constexpr uint16_t kPedUniqifier = 0x1111;
// A world tick passes within a few sync ticks.
constexpr int kTicksPerPass = 6;

std::vector<uint8_t> Example(const char* tag)
{
	return protocol_doc::ClientExample(QUOVAN_PROTOCOL_DOC, tag);
}

// A message's body after its type, as its handler is given it.
net::Buffer Body(const std::vector<uint8_t>& message)
{
	return net::Buffer(message.data() + 4, message.size() - 4);
}

// A msgRoute's payload, as the engine takes it: after the type, the target
// and the length.
std::vector<uint8_t> RoutedPayload(const std::vector<uint8_t>& message)
{
	return {message.begin() + 8, message.end()};
}

class DocExamples : public state_test::EngineCase
{
protected:
	void SetUp() override
	{
		EngineCase::SetUp();
		engine->links.dropClient = [this](const ky::ClientRef&, const std::string& reason) { drops.push_back(reason); };
		engine->ParseGameStatePacket(a, RoutedPayload(Example("client->server msgRoute netClones: a ped")));
		Spawn(b, 0x3333, 64, state_test::kPlayer, state_test::PlayerPositionBody(12, 20));
	}

	// Whether the pass of the frame sends B the creation of A's ped.
	bool PassCreatesAsPed(uint64_t frame)
	{
		EXPECT_EQ(engine->worldFrame.load(), frame);
		state_test::ForgetSent(b);
		for (int i = 0; i < kTicksPerPass && engine->worldFrame.load() == frame; ++i)
		{
			engine->Tick();
		}
		EXPECT_EQ(engine->worldFrame.load(), frame + 1);
		for (const auto& packet : state_test::SentTo(b, kPackedClones))
		{
			for (const state_test::CloneCommand& command : state_test::DecodeClones(packet).commands)
			{
				if (command.kind == kCreate && command.objectId == kPedId && command.uniqifier == kPedUniqifier)
				{
					return true;
				}
			}
		}
		return false;
	}

	std::vector<std::string> drops;
};

// Settings are the process's: a case that changes one puts it back.
struct AutomaticResend
{
	explicit AutomaticResend(state_test::TestInstance* instance) : instance(instance)
	{
		instance->Run({"set", "tandem_automaticResend", "true"});
	}
	~AutomaticResend() { instance->Run({"set", "tandem_automaticResend", "false"}); }
	state_test::TestInstance* instance;
};

TEST_F(DocExamples, TheNetClonesGivesClientAItsPedWhereItsSyncPutsIt)
{
	ky::sync::SyncEntityRef ped = engine->GetEntityByObjectId(kPedId);
	ASSERT_TRUE(ped);
	EXPECT_EQ(ped->type, state_test::kPlayer);
	EXPECT_EQ(ped->uniqifier, kPedUniqifier);
	EXPECT_EQ(ped->GetOwner().get(), a.get());
	float position[3] = {};
	ped->syncTree->GetPosition(position);
	EXPECT_NEAR(position[0], 10.0f, 0.01f);
	EXPECT_NEAR(position[1], 20.0f, 0.01f);
	EXPECT_NEAR(position[2], 0.0f, 0.01f);
}

TEST_F(DocExamples, TheNegativeAcknowledgementOfFrameOnesLossSendsItsCreationAgain)
{
	ASSERT_TRUE(PassCreatesAsPed(1));
	ASSERT_FALSE(PassCreatesAsPed(2));
	net::Buffer body = Body(Example("client->server gameStateNAck"));
	engine->HandleGameStateNAck(b, body);
	EXPECT_TRUE(drops.empty());
	EXPECT_TRUE(PassCreatesAsPed(3));
}

TEST_F(DocExamples, WithAutomaticResendTheNetAcksEndsTheCreationAndTheAcknowledgementAsksForItAgain)
{
	AutomaticResend resend(instance);
	ASSERT_TRUE(PassCreatesAsPed(1));
	ASSERT_TRUE(PassCreatesAsPed(2)) << "a creation repeats until it is acknowledged";
	engine->ParseGameStatePacket(b, RoutedPayload(Example("client->server msgRoute netAcks")));
	ASSERT_FALSE(PassCreatesAsPed(3));
	net::Buffer body = Body(Example("client->server gameStateAck"));
	engine->HandleGameStateAck(b, body);
	EXPECT_TRUE(PassCreatesAsPed(4));
}

TEST_F(DocExamples, EveryMessageTheEngineTakesIsInTheProtocolIndex)
{
	std::set<uint32_t> indexed;
	for (const std::string& name : protocol_doc::IndexedNames(QUOVAN_PROTOCOL_DOC))
	{
		indexed.insert(ky::HashName(name, ky::NameCase::AsWritten));
	}
	const std::vector<uint32_t> types = instance->GetComponent<ky::HandlerMapComponent>()->Types();
	EXPECT_FALSE(types.empty());
	for (uint32_t type : types)
	{
		EXPECT_TRUE(indexed.contains(type)) << fmt::format("the engine takes type {:#010x}, which the index lacks", type);
	}
}
}
