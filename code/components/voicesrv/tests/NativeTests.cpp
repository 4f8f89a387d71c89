// The mute natives: which voice users count as player N.

#include "VoiceTestSupport.h"

#include "VoiceNatives.h"

#include "clients/ClientRegistry.h"

namespace ky
{
namespace
{
class MuteNatives : public VoiceTest
{
protected:
	// The settings are one object for the whole process, and a test's TestInstance is a local that
	// is gone by now. The pointer to it must be dropped before the base class closes the streams
	// and shuts the server down.
	void TearDown() override
	{
		TestVoiceSettings().SetServerInstance(nullptr);
		VoiceTest::TearDown();
	}
};

TEST_F(MuteNatives, WithoutAGameEndpointEveryClaimantCounts)
{
	Join("[3] one", {}, "127.0.0.5:50000");
	Join("[3] two", {}, "127.0.0.6:50000");
	// Shares the host of "[3] one" and the first digit of its number, so a match on host or on a
	// bare "3" would mute it too.
	Join("[30] other", {}, "127.0.0.5:50001");
	SetPlayerMuted(Server(), 3, true);
	EXPECT_TRUE(ClientOf("[3] one")->mute);
	EXPECT_TRUE(ClientOf("[3] two")->mute);
	EXPECT_FALSE(ClientOf("[30] other")->mute);
	EXPECT_TRUE(IsPlayerMuted(Server(), 3));
	EXPECT_FALSE(IsPlayerMuted(Server(), 30));
}

TEST_F(MuteNatives, OnceTheGameKnowsThePlayersEndpointOnlyVoiceUsersFromItsHostCount)
{
	TestInstance instance;
	auto registry = MakeRef<ky::ClientRegistry>();
	instance.SetComponent(registry);
	auto player = registry->MakeClient("3300001");
	registry->HandleConnectedClient(player);
	// The port differs from the voice streams' and the address is in IPv4-mapped form, so only the
	// host can match.
	player->SetPeer(2, *net::PeerAddress::FromString("[::ffff:127.0.0.5]:40000"));
	TestVoiceSettings().SetServerInstance(&instance);
	int32_t id = int32_t(player->GetNetId());

	std::string prefix = fmt::sprintf("[%d] ", id);
	Join(prefix + "player", {}, "127.0.0.5:50000");
	Join(prefix + "impostor", {}, "127.0.0.6:50000");
	SetPlayerMuted(Server(), id, true);
	EXPECT_TRUE(ClientOf(prefix + "player")->mute);
	EXPECT_FALSE(ClientOf(prefix + "impostor")->mute);

	SetPlayerMuted(Server(), id, false);
	// Set on the client directly, past SetPlayerMuted, so that IsPlayerMuted has to do its own
	// filtering.
	ClientOf(prefix + "impostor")->mute = true;
	EXPECT_FALSE(IsPlayerMuted(Server(), id)) << "the impostor's mute is not the player's";
}
}
}
