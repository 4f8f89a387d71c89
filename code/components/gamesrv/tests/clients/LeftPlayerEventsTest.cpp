#include "clients/LeftPlayerEvents.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace
{
// A player's source names a player that has left from the moment its drop
// is asked for; no other source is taken for one.
TEST(LeftPlayerEvents, APlayersSourceCountsAsLeftFromTheMomentItsDropIsAskedFor)
{
	auto registry = MakeRef<ky::ClientRegistry>();
	ky::ClientRef joined = registry->MakeClient("joined");
	registry->HandleConnectedClient(joined);
	ky::ClientRef connecting = registry->MakeClient("connecting");
	registry->GiveTemporaryNetId(connecting);
	const std::string temporary = std::to_string(connecting->GetNetId());

	const std::pair<std::string, bool> cases[] = {
	    {"net:1", false},
	    {"net:" + temporary, true},
	    {"net:2", true},
	    {"internal-net:2", false},
	    {"", false},
	    {"net:", false},
	    {"net:1x", false},
	    {"net:-1", false},
	    {"resource", false},
	};
	for (const auto& [source, left] : cases)
	{
		EXPECT_EQ(ky::IsFromLeftPlayer(*registry, source), left) << source;
	}

	joined->MarkDropping();
	EXPECT_TRUE(ky::IsFromLeftPlayer(*registry, "net:1"));
	registry->RemoveClient(joined);
	EXPECT_TRUE(ky::IsFromLeftPlayer(*registry, "net:1"));
}
}
