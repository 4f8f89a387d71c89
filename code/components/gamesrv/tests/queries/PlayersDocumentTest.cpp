// The players document is kept: a client that connects or leaves shows at
// the next request, while the rest of what it lists (the pings, a name)
// moves on only once the text is a second old.

#include "BareInstance.h"
#include "queries/InfoHttpHandlerComponent.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<std::string> Names(const std::string& text)
{
	std::vector<std::string> names;
	for (const auto& player : nlohmann::json::parse(text))
	{
		names.push_back(player["name"]);
	}
	std::sort(names.begin(), names.end());
	return names;
}

ky::ClientRef Connect(ky::ClientRegistry& registry, const std::string& guid, const std::string& name)
{
	ky::ClientRef client = registry.MakeClient(guid);
	client->SetName(name);
	registry.HandleConnectedClient(client);
	return client;
}

TEST(PlayersDocument, ConnectionsAndLeavesShowAtOnceAndTheRestWithinASecond)
{
	auto instance = std::make_unique<ky::test::BareInstance>();
	auto registry = instance->GetComponent<ky::ClientRegistry>();
	ky::InfoHttpHandlerComponent documents(instance.get());
	EXPECT_EQ(documents.GetCachedPlayersJson(), "[]");

	ky::ClientRef ann = Connect(*registry, "1", "ann");
	// A client that has not connected is not a player yet.
	ky::ClientRef waiting = registry->MakeClient("2");
	EXPECT_EQ(Names(documents.GetPlayersJson()), (std::vector<std::string>{"ann"}));

	ky::ClientRef bob = Connect(*registry, "3", "bob");
	EXPECT_EQ(Names(documents.GetPlayersJson()), (std::vector<std::string>{"ann", "bob"}));
	registry->RemoveClient(ann);
	EXPECT_EQ(Names(documents.GetPlayersJson()), (std::vector<std::string>{"bob"}));
	EXPECT_EQ(documents.GetCachedPlayersJson(), documents.GetPlayersJson());

	const auto kept = std::chrono::steady_clock::now();
	bob->SetName("robert");
	const std::string text = documents.GetPlayersJson();
	if (std::chrono::steady_clock::now() - kept < std::chrono::milliseconds(900))
	{
		EXPECT_EQ(Names(text), (std::vector<std::string>{"bob"}));
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(1100));
	EXPECT_EQ(Names(documents.GetPlayersJson()), (std::vector<std::string>{"robert"}));
}
}
