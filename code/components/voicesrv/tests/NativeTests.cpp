// The mute natives: which voice users count as player N.

#include "VoiceTestSupport.h"

#include "natives.h"

#include "clients/ClientRegistry.h"

namespace
{
class MuteNatives : public VoiceTest
{
protected:
	void TearDown() override
	{
		SetSettingsServerInstance(nullptr);
		VoiceTest::TearDown();
	}
};

TEST_F(MuteNatives, WithoutAGameEndpointEveryClaimantCounts)
{
	Join("[3] one", {}, "127.0.0.5:50000");
	Join("[3] two", {}, "127.0.0.6:50000");
	Join("[30] other", {}, "127.0.0.5:50001");
	SetPlayerMuted(3, true);
	EXPECT_TRUE(ClientOf("[3] one")->mute);
	EXPECT_TRUE(ClientOf("[3] two")->mute);
	EXPECT_FALSE(ClientOf("[30] other")->mute);
	EXPECT_TRUE(IsPlayerMuted(3));
	EXPECT_FALSE(IsPlayerMuted(30));
}

TEST_F(MuteNatives, OnceTheGameKnowsThePlayersEndpointOnlyVoiceUsersFromItsHostCount)
{
	TestInstance instance;
	auto registry = MakeRef<ky::ClientRegistry>();
	instance.SetComponent(registry);
	auto player = registry->MakeClient("3300001");
	registry->HandleConnectedClient(player);
	player->SetPeer(2, *net::PeerAddress::FromString("[::ffff:127.0.0.5]:40000"));
	SetSettingsServerInstance(&instance);
	int32_t id = int32_t(player->GetNetId());

	std::string prefix = fmt::sprintf("[%d] ", id);
	Join(prefix + "player", {}, "127.0.0.5:50000");
	Join(prefix + "impostor", {}, "127.0.0.6:50000");
	SetPlayerMuted(id, true);
	EXPECT_TRUE(ClientOf(prefix + "player")->mute);
	EXPECT_FALSE(ClientOf(prefix + "impostor")->mute);

	SetPlayerMuted(id, false);
	ClientOf(prefix + "impostor")->mute = true;
	EXPECT_FALSE(IsPlayerMuted(id)) << "the impostor's mute is not the player's";
}
}
