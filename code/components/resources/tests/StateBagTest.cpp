// State bags: the two packet forms byte for byte, replication to routing and
// component targets, creatable prefixes, owning peers, the pending-erase
// tick and change handlers on synchronous and asynchronous interfaces.

#include "StateBagComponent.h"
#include "StateBagPackets.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace ky;
using namespace std::string_literals;

namespace
{
const std::string kTrue = "\xC3";
const std::string kNil = "\xC0";
const std::string kBitFormExample = "\x00\x07global\x00\x00\x02k\x00\xC3"s;
const std::string kByteFormExample = "\x06\x00global\x01\x00k\xC3"s;

class FakeGameInterface : public StateBagGameInterface
{
public:
	explicit FakeGameInterface(bool asynchronous = false) : m_asynchronous(asynchronous) {}

	void SendPacket(int peer, std::string_view data) override { sent.emplace_back(peer, std::string(data)); }
	bool IsAsynchronous() override { return m_asynchronous; }
	void QueueTask(const std::function<void()>& task) override { tasks.push_back(task); }

	void RunTasks()
	{
		while (!tasks.empty())
		{
			auto task = std::move(tasks.front());
			tasks.pop_front();
			task();
		}
	}

	std::vector<int> Peers() const
	{
		std::vector<int> peers;
		for (const auto& entry : sent)
		{
			peers.push_back(entry.first);
		}
		return peers;
	}

	std::vector<std::pair<int, std::string>> sent;
	std::deque<std::function<void()>> tasks;

private:
	bool m_asynchronous;
};

struct BagWorld
{
	explicit BagWorld(StateBagRole role = StateBagRole::Server, bool asynchronous = false)
	    : game(asynchronous), component(StateBagComponent::Create(role))
	{
		component->SetGameInterface(&game);
	}

	FakeGameInterface game;
	fwRefContainer<StateBagComponent> component;
};

std::string BitForm(const std::string& id, const std::string& key, const std::string& value)
{
	return std::string(BuildStateBagBitForm(id, key, value));
}
}

TEST(StateBagPackets, ExampleUpdateInBothForms)
{
	struct Case
	{
		StateBagRole role;
		std::string expected;
	};
	for (const Case& c : {Case{StateBagRole::Server, kBitFormExample}, Case{StateBagRole::Client, kByteFormExample}})
	{
		BagWorld world(c.role);
		auto bag = world.component->RegisterStateBag("global", false);
		bag->AddRoutingTarget(3);
		bag->SetKey(0, "k", kTrue, true);
		ASSERT_EQ(world.game.sent.size(), 1u);
		EXPECT_EQ(world.game.sent[0].first, 3);
		EXPECT_EQ(world.game.sent[0].second, c.expected);
	}
}

TEST(StateBagPackets, BitFormReadingEdges)
{
	struct Case
	{
		const char* what;
		std::string packet;
		bool applied;
		std::string value;
	};
	const Case cases[] = {
	    {"example", kBitFormExample, true, kTrue},
	    {"terminators not zero", "\x00\x07global\x7F\x00\x02k\x55\xC3"s, true, kTrue},
	    {"id length 1", "\x00\x01\x00\x00\x02k\x00\xC3"s, false, ""},
	    {"id length 0", "\x00\x00\x00\x02k\x00\xC3"s, false, ""},
	    {"ends after key terminator", "\x00\x07global\x00\x00\x02k\x00"s, false, ""},
	    {"ends inside the key", "\x00\x07global\x00\x00\x05k"s, false, ""},
	    {"bytes after the object are value", "\x00\x07global\x00\x00\x02k\x00\xC3\x01\x02"s, true, "\xC3\x01\x02"s},
	    {"id longer than the packet", "\x00\x40global"s, false, ""},
	};
	for (const Case& c : cases)
	{
		BagWorld world;
		auto bag = world.component->RegisterStateBag("global", false);
		world.component->HandlePacket(1, c.packet);
		EXPECT_EQ(bag->HasKey("k"), c.applied) << c.what;
		if (c.applied)
		{
			EXPECT_EQ(bag->GetKey("k").value_or(""), c.value) << c.what;
		}
	}
}

TEST(StateBagPackets, ByteFormSplitEdges)
{
	auto example = SplitStateBagByteForm(kByteFormExample);
	ASSERT_TRUE(example);
	EXPECT_EQ(example->id, "global");
	EXPECT_EQ(example->key, "k");
	EXPECT_EQ(example->value, kTrue);
	for (const std::string& broken : {"\x06\x00glo"s, "\x06\x00global\x01\x00k"s, "\x00\x00\x01\x00k\xC3"s, "\x06"s})
	{
		EXPECT_FALSE(SplitStateBagByteForm(broken)) << testing::PrintToString(broken);
	}
}

TEST(StateBagPackets, EmptyKeyOrValueAndOversizedUpdatesAreNeverBuilt)
{
	EXPECT_TRUE(BuildStateBagBitForm("global", "", kTrue).empty());
	EXPECT_TRUE(BuildStateBagBitForm("global", "k", "").empty());
	EXPECT_TRUE(BuildStateBagByteForm("global", "", kTrue).empty());
	// An update that would not fit whole leaves nothing rather than a packet
	// without its value.
	std::string big(kStateBagBuildBufferSize - 6 - 7 + 1, 'x');
	EXPECT_TRUE(BuildStateBagBitForm("global", "k", big).empty());
	EXPECT_TRUE(BuildStateBagByteForm("global", "k", big + "xx").empty());
	EXPECT_EQ(BuildStateBagByteForm("global", "k", big + "x").size(), kStateBagBuildBufferSize);
	big.pop_back();
	EXPECT_EQ(BuildStateBagBitForm("global", "k", big).size(), kStateBagBuildBufferSize);
	EXPECT_TRUE(BuildStateBagBitForm(std::string(0xFFFF, 'i'), "k", kTrue).empty());
	EXPECT_FALSE(BuildStateBagByteForm(std::string(0xFFFF, 'i'), "k", kTrue).empty());
	// An empty id still sends.
	EXPECT_EQ(BitForm("", "k", kTrue), "\x00\x01\x00\x00\x02k\x00\xC3"s);
}

TEST(StateBags, NilErasesAndStillReachesEveryTarget)
{
	BagWorld world;
	auto bag = world.component->RegisterStateBag("global", false);
	bag->SetRoutingTargets({1, 2});
	bag->SetKey(0, "k", kTrue, true);
	world.game.sent.clear();
	bag->SetKey(0, "k", kNil, true);
	EXPECT_FALSE(bag->HasKey("k"));
	EXPECT_EQ(world.game.Peers(), (std::vector<int>{1, 2}));
	EXPECT_EQ(world.game.sent[0].second, BitForm("global", "k", kNil));
	// Erasing an absent key still tells the targets.
	world.game.sent.clear();
	bag->SetKey(0, "never", kNil, true);
	EXPECT_EQ(world.game.sent.size(), 2u);
}

TEST(StateBags, UnchangedValueSendsAndQueuesNothing)
{
	BagWorld world;
	auto bag = world.component->RegisterStateBag("global", false);
	bag->AddRoutingTarget(1);
	bag->SetKey(0, "k", kTrue, true);
	bag->SetKey(0, "k", kTrue, true);
	EXPECT_EQ(world.game.sent.size(), 1u);
	bag->EnableImmediateReplication(false);
	bag->SetKey(0, "k", kTrue, true);
	bag->SendQueuedUpdates();
	EXPECT_EQ(world.game.sent.size(), 1u);
}

TEST(StateBags, QueuedReplicationWaitsForSendQueuedUpdates)
{
	BagWorld world;
	auto bag = world.component->RegisterStateBag("global", false);
	bag->AddRoutingTarget(4);
	bag->EnableImmediateReplication(false);
	bag->SetKey(0, "a", "\x01", true);
	bag->SetKey(0, "b", "\x02", true);
	bag->SetKey(0, "local", "\x03", false);
	EXPECT_TRUE(bag->HasKey("a"));
	EXPECT_TRUE(world.game.sent.empty());
	bag->SendQueuedUpdates();
	ASSERT_EQ(world.game.sent.size(), 2u);
	bag->SendQueuedUpdates();
	EXPECT_EQ(world.game.sent.size(), 2u);
}

TEST(StateBags, RegisteringTwiceGivesTheSameBagAndKeysStayOrdered)
{
	BagWorld world;
	auto bag = world.component->RegisterStateBag("global", false);
	EXPECT_EQ(world.component->RegisterStateBag("global", true), bag);
	EXPECT_EQ(world.component->GetStateBag("global"), bag);
	for (const char* key : {"zeta", "Alpha", "beta"})
	{
		bag->SetKey(0, key, kTrue, false);
	}
	EXPECT_EQ(bag->GetKeys(), (std::vector<std::string>{"Alpha", "beta", "zeta"}));
}

TEST(StateBags, CreatablePrefixesPrecreateBagsUntilRegisteredOrReset)
{
	struct Case
	{
		const char* prefix;
		const char* id;
		bool created;
	};
	const Case cases[] = {
	    {"player:", "player:4", true},   {"player:", "Player:4", false}, {"player:", "player", false},
	    {"", "anything", true},          {"entity:", "player:1", false},
	};
	for (const Case& c : cases)
	{
		BagWorld world;
		world.component->AddCreatableIdPrefix(c.prefix, false);
		std::string missing;
		world.component->HandlePacket(2, BitForm(c.id, "k", kTrue), &missing);
		auto bag = world.component->GetStateBag(c.id);
		EXPECT_EQ(bool(bag), c.created) << c.prefix << " " << c.id;
		EXPECT_EQ(missing, c.created ? "" : c.id) << c.prefix << " " << c.id;
		if (bag)
		{
			EXPECT_EQ(bag->GetKey("k").value_or(""), kTrue);
		}
	}

	BagWorld world;
	world.component->AddCreatableIdPrefix("player:", false);
	world.component->HandlePacket(2, BitForm("player:1", "k", kTrue));
	world.component->HandlePacket(2, BitForm("player:2", "k", kTrue));
	// Registering takes the component's hold over; Reset drops the rest.
	auto registered = world.component->RegisterStateBag("player:1", false);
	world.component->Reset();
	EXPECT_FALSE(world.component->GetStateBag("player:2"));
	EXPECT_TRUE(registered->HasKey("k"));
}

TEST(StateBags, MissingBagIdIsHandedBackByBothForms)
{
	BagWorld world;
	std::string missing;
	world.component->HandlePacket(2, BitForm("entity:12", "k", kTrue), &missing);
	EXPECT_EQ(missing, "entity:12");
	std::string packet(BuildStateBagByteForm("entity:13", "k", kTrue));
	auto message = SplitStateBagByteForm(packet);
	ASSERT_TRUE(message);
	std::string_view missingView;
	world.component->HandlePacketV2(2, *message, &missingView);
	EXPECT_EQ(missingView, "entity:13");
	EXPECT_EQ(missingView.data(), message->id.data());
}

TEST(StateBags, OnlyTheOwningPeerMayUpdateFromTheNetwork)
{
	struct Case
	{
		std::optional<int> owner;
		int source;
		bool applied;
	};
	const Case cases[] = {
	    {std::nullopt, 7, true}, {7, 7, true}, {7, 8, false}, {-1, 0, false}, {-1, 7, false},
	};
	for (const Case& c : cases)
	{
		BagWorld world;
		auto bag = world.component->RegisterStateBag("global", true);
		bag->SetOwningPeer(c.owner);
		world.component->HandlePacket(c.source, BitForm("global", "k", kTrue));
		EXPECT_EQ(bag->HasKey("k"), c.applied) << c.owner.value_or(99) << " from " << c.source;
	}
	// Scripts are never subject to the owner test.
	BagWorld world;
	auto bag = world.component->RegisterStateBag("global", true);
	bag->SetOwningPeer(-1);
	bag->SetKey(0, "k", kTrue, true);
	EXPECT_TRUE(bag->HasKey("k"));
}

TEST(StateBags, ServerRoleForwardsReceivedUpdatesClientRoleStoresThem)
{
	for (StateBagRole role : {StateBagRole::Server, StateBagRole::Client})
	{
		BagWorld world(role);
		auto bag = world.component->RegisterStateBag("global", false);
		bag->SetRoutingTargets({1, 2});
		world.game.sent.clear();
		world.component->HandlePacket(1, BitForm("global", "k", kTrue));
		EXPECT_TRUE(bag->HasKey("k"));
		// The sender sees its own change come back.
		EXPECT_EQ(world.game.Peers(), (role == StateBagRole::Server ? std::vector<int>{1, 2} : std::vector<int>{}));
	}
}

TEST(StateBags, TargetRegistrationSendsWhatThePeerSees)
{
	BagWorld world;
	auto open = world.component->RegisterStateBag("open", false);
	auto routedToFive = world.component->RegisterStateBag("five", false);
	auto routedElsewhere = world.component->RegisterStateBag("six", false);
	routedToFive->AddRoutingTarget(5);
	routedElsewhere->AddRoutingTarget(6);
	for (const auto& bag : {open, routedToFive, routedElsewhere})
	{
		bag->SetKey(0, "k", kTrue, false);
	}
	world.game.sent.clear();

	world.component->RegisterTarget(5);
	std::multiset<std::string> packets;
	for (const auto& [peer, packet] : world.game.sent)
	{
		EXPECT_EQ(peer, 5);
		packets.insert(packet);
	}
	EXPECT_EQ(packets, (std::multiset<std::string>{BitForm("open", "k", kTrue), BitForm("five", "k", kTrue)}));

	world.game.sent.clear();
	world.component->RegisterTarget(5);
	EXPECT_TRUE(world.game.sent.empty());

	// Unregistering takes the peer out of every bag's routing targets: the
	// bag routed to 5 alone would now route to nobody; routed to 6 as well,
	// it is not sent again.
	world.component->UnregisterTarget(5);
	routedToFive->AddRoutingTarget(6);
	world.game.sent.clear();
	world.component->RegisterTarget(5);
	ASSERT_EQ(world.game.sent.size(), 1u);
	EXPECT_EQ(world.game.sent[0].second, BitForm("open", "k", kTrue));
}

TEST(StateBags, RoutingTargetChangesSendAllKeysToNewPeersOnly)
{
	BagWorld world;
	auto bag = world.component->RegisterStateBag("global", false);
	bag->SetKey(0, "a", kTrue, false);
	bag->SetKey(0, "b", kTrue, false);
	bag->AddRoutingTarget(1);
	EXPECT_EQ(world.game.Peers(), (std::vector<int>{1, 1}));
	bag->AddRoutingTarget(1);
	bag->SetRoutingTargets({1, 3, 2});
	EXPECT_EQ(world.game.Peers(), (std::vector<int>{1, 1, 2, 2, 3, 3}));
}

TEST(StateBags, ParentTargetBagsSendToComponentTargets)
{
	BagWorld world;
	auto bag = world.component->RegisterStateBag("global", true);
	world.component->RegisterTarget(9);
	bag->AddRoutingTarget(4);
	world.game.sent.clear();
	bag->SetKey(0, "k", kTrue, true);
	EXPECT_EQ(world.game.Peers(), (std::vector<int>{9}));
}

TEST(StateBags, ReRegistrationBetweenEraseAndTickSurvives)
{
	auto manager = test::MakeManager();
	BagWorld world;
	world.component->AttachToObject(manager.GetRef());
	auto bag = world.component->RegisterStateBag("entity:1", false);
	bag.reset();
	EXPECT_FALSE(world.component->GetStateBag("entity:1"));
	auto again = world.component->RegisterStateBag("entity:1", false);
	manager->Tick();
	EXPECT_EQ(world.component->GetStateBag("entity:1"), again);

	// Dropped after the ids were taken but re-registered before the map is
	// swept: the live entry stays.
	again.reset();
	auto third = world.component->RegisterStateBag("entity:1", false);
	third.reset();
	auto fourth = world.component->RegisterStateBag("entity:1", false);
	manager->Tick();
	EXPECT_EQ(world.component->GetStateBag("entity:1"), fourth);
	fourth.reset();
	manager->Tick();
	EXPECT_FALSE(world.component->GetStateBag("entity:1"));
}

TEST(StateBags, ChangeHandlersRunInQueuedTasksWhenAsynchronous)
{
	BagWorld world(StateBagRole::Server, true);
	auto bag = world.component->RegisterStateBag("global", false);
	bag->AddRoutingTarget(1);
	std::vector<std::string> seen;
	auto cookie = world.component->OnStateBagChange.Connect(
	    [&](int source, std::string_view id, std::string_view key, const msgpack::object& value, bool replicated) {
		    seen.push_back(std::to_string(source) + " " + std::string(id) + " " + std::string(key) + " " +
		                   (value.type == msgpack::type::BOOLEAN ? "bool" : "other") + (replicated ? " r" : ""));
		    return key != "vetoed";
	    });
	bag->SetKey(0, "k", kTrue, true);
	bag->SetKey(0, "vetoed", kTrue, true);
	EXPECT_TRUE(seen.empty());
	EXPECT_FALSE(bag->HasKey("k"));
	// The tasks keep the bag alive until they have run.
	std::weak_ptr<StateBag> watched = bag;
	bag.reset();
	EXPECT_FALSE(watched.expired());
	world.game.RunTasks();
	EXPECT_TRUE(watched.expired());
	EXPECT_EQ(seen, (std::vector<std::string>{"0 global k bool r", "0 global vetoed bool r"}));
	ASSERT_EQ(world.game.sent.size(), 1u);
	EXPECT_EQ(world.game.sent[0].second, BitForm("global", "k", kTrue));

	bag = world.component->RegisterStateBag("global", false);
	bag->SetKey(0, "k", kTrue, false);
	bag->SetKey(0, "vetoed", kTrue, false);
	world.game.RunTasks();
	EXPECT_TRUE(bag->HasKey("k"));
	EXPECT_FALSE(bag->HasKey("vetoed"));

	// Without handlers the change is stored at once on the caller's thread.
	world.component->OnStateBagChange.Disconnect(cookie);
	bag->SetKey(0, "direct", kTrue, false);
	EXPECT_TRUE(bag->HasKey("direct"));
	EXPECT_TRUE(world.game.tasks.empty());
}

TEST(StateBags, MalformedOrOverclaimingValuesAreDroppedWhenHandlersWatch)
{
	BagWorld world;
	auto bag = world.component->RegisterStateBag("global", false);
	int calls = 0;
	world.component->OnStateBagChange.Connect([&](int, std::string_view, std::string_view, const msgpack::object&, bool) {
		++calls;
		return true;
	});
	// Five bytes asking for four billion elements, a string longer than the
	// value, and a truncated integer.
	for (const std::string& value : {"\xDD\xFF\xFF\xFF\xFF"s, "\xDB\x7F\xFF\xFF\xFF"s, "\xCD\x01"s, "\xDF\x00\x01\x00\x00"s})
	{
		bag->SetKey(0, "k", value, true);
		EXPECT_FALSE(bag->HasKey("k"));
	}
	EXPECT_EQ(calls, 0);
	bag->SetKey(0, "k", "\x92\x01\x02"s, true);
	EXPECT_EQ(calls, 1);
	EXPECT_TRUE(bag->HasKey("k"));
}
