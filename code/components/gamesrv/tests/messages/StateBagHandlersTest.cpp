// Clients changing state bags through the router: both message forms, their
// separate per-client limits, the drops with their warnings, and the bag an
// update for a missing entity bag creates.

#include "BareInstance.h"
#include "FixedPeer.h"
#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "core/GameServerComms.h"
#include "messages/HandlerMapComponent.h"
#include "RecordingServer.h"
#include "SlowLimits.h"
#include "NameHash.h"
#include "ResourceManager.h"
#include "StateBagComponent.h"
#include "StateBagPackets.h"

#include "console/Console.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// The router tells the two forms apart by these types. Pinning them here turns a change in the
// hash or its case rule into a build error instead of updates that reach no handler.
static_assert(ky::HashName("msgStateBag", ky::NameCase::AsWritten) == 0xDE3D1A59 && ky::HashName("msgStateBagV2", ky::NameCase::AsWritten) == 0x376201A7);

// Entities 42 and 4464 exist; a bag given to one is kept here, as the
// entity would keep it.
class EntityGameState final : public ky::ServerGameStatePublic
{
public:
	// The interface's other calls get neutral answers; the cases look at what SetEntityStateBag
	// records.
	void SendObjectIds(const ky::ClientRef&, int) override {}
	uint8_t GetSyncStyle() override { return 0; }
	int GetEntityLockdownMode(const ky::ClientRef&) override { return 0; }
	void ParseGameStatePacket(const ky::ClientRef&, const std::vector<uint8_t>&) override {}
	uint32_t GetClientRoutingBucket(const ky::ClientRef&) override { return 0; }
	bool IsPlayerRelevantToSlot(const ky::ClientRef&, uint32_t) override { return false; }
	ky::NetGameEventDecision HandleNetGameEventV2(const ky::ClientRef&, const std::vector<uint16_t>&,
	                                              const ky::NetGameEventV2Record&) override
	{
		return {};
	}

	void ForAllEntities(const std::function<void(ky::sync::Entity*)>&) override {}

	bool SetEntityStateBag(uint32_t objectId, const std::function<std::shared_ptr<ky::StateBag>()>& factory) override
	{
		std::lock_guard lock(mutex);
		// Noted before the decision, so that asks for entities that do not exist can be checked
		// too.
		asked.push_back(objectId);
		if (objectId != 42 && objectId != 4464)
		{
			return false;
		}
		// The factory runs just for an existing entity; a refused id leaves no bag behind.
		bags[objectId] = factory();
		return true;
	}

	// Guards asked and bags, which the server's sync loop fills while the cases read and clear
	// them on the test's thread.
	std::mutex mutex;
	std::vector<uint32_t> asked;
	std::map<uint32_t, std::shared_ptr<ky::StateBag>> bags;
};

// Swallows what the bags would send to clients; the cases judge by changes, prints and drops.
struct NoNetwork final : ky::StateBagGameInterface
{
	void SendPacket(int, std::string_view) override {}
};

std::vector<uint8_t> Message(uint32_t type, std::string_view body)
{
	std::vector<uint8_t> bytes(4);
	std::memcpy(bytes.data(), &type, 4);
	bytes.insert(bytes.end(), body.begin(), body.end());
	return bytes;
}

// The byte form travels as msgStateBagV2, the bit form below as msgStateBag. Values are msgpack,
// so "\x01" is the integer 1.
std::vector<uint8_t> ByteForm(std::string_view id, std::string_view key, std::string_view value)
{
	return Message(ky::HashName("msgStateBagV2", ky::NameCase::AsWritten), ky::BuildStateBagByteForm(id, key, value));
}

std::vector<uint8_t> BitForm(std::string_view id, std::string_view key, std::string_view value)
{
	return Message(ky::HashName("msgStateBag", ky::NameCase::AsWritten), ky::BuildStateBagBitForm(id, key, value));
}

class StateBagHandlers : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// Keeps just the state bag warnings, with the channel in front, so that other server
		// output cannot upset the exact comparisons. The lock is needed because prints can come
		// from the server's loops.
		CoreAddPrintListener([](std::string_view channel, const char* text) {
			if (channel.starts_with("sbag-"))
			{
				std::lock_guard lock(printMutex);
				prints.push_back(std::string(channel) + ": " + text);
			}
		});
		instance = new ky::test::BareInstance();
		instance->AddRef();
		gameState = new EntityGameState();
		instance->SetComponent(fwRefContainer<ky::ServerGameStatePublic>(gameState));

		auto* context = instance->GetComponent<console::Context>().GetRef();
		// The cases count on the 126th update being refused and the 176th packet dropping the
		// client, so neither allowance may refill noticeably while a case runs.
		ky::test::SetSlowRate(context, "stateBag", 125);
		ky::test::SetSlowRate(context, "stateBagFlood", 175);

		fwRefContainer<ky::ResourceManager> manager(ky::CreateResourceManager());
		bags = ky::StateBagComponent::Create(ky::StateBagRole::Server);
		bags->SetGameInterface(&network);
		// A client's update may create a missing bag whose id starts with this. "missing:42" in
		// the last case has no such prefix and gets no bag.
		bags->AddCreatableIdPrefix("open:");
		bags->OnStateBagChange.Connect(
		    [](int source, std::string_view bag, std::string_view key, const msgpack::object&, bool) {
			    std::lock_guard lock(printMutex);
			    // One entry per applied update, which is what TakeChanges counts; a refused update
			    // adds none.
			    changes.push_back(fmt::sprintf("%d %s %s", source, bag, key));
			    return true;
		    });
		manager->SetComponent(bags);
		instance->SetComponent(manager);

		// The server, its loops and the clients stay for the whole process.
		// svMain never starts: its frame would find the test's peers gone and
		// drop their clients.
		auto made = fwRefContainer<ky::GameServer>(new ky::test::RecordingServer());
		server = static_cast<ky::test::RecordingServer*>(made.GetRef());
		server->AddRef();
		ky::ConnectUdpEndpoints(server);
		instance->SetComponent(made);
	}

	// Every task this thread posted to svSync before has run when it
	// returns: the list keeps each producer's order, and only that.
	static void WaitForSync()
	{
		std::promise<void> ran;
		auto future = ran.get_future();
		// The marker is queued behind the tasks of the packets just routed, so once it has run,
		// theirs are done.
		server->GetCallbackList(ky::LoopId::Sync).Add([&ran] { ran.set_value(); });
		ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
	}

	// A client of its own per case: buckets are per net id.
	static ky::ClientRef MakeClient(const std::string& name, bool withSlot = true)
	{
		auto registry = instance->GetComponent<ky::ClientRegistry>();
		ky::ClientRef client = registry->MakeClient(name);
		client->SetName(name);
		// Peers count up from 101 and are not reused, so a packet cannot be taken for one of an
		// earlier case's client. The slot below takes the same number.
		client->SetPeer(++lastPeer, net::PeerAddress());
		registry->HandleConnectedClient(client);
		// Without a slot the client is connected all the same, which is how the last row of the
		// entity cases shows that the slot is what counts.
		if (withSlot)
		{
			client->SetSlotId(uint32_t(lastPeer));
		}
		return client;
	}

	// Routes the packet the given number of times on this thread, then waits once for svSync. When
	// it returns, the changes, prints and drops it caused can be read.
	static void Send(const ky::ClientRef& client, const std::vector<uint8_t>& packet, int times = 1)
	{
		ky::test::FixedPeer from(client->GetPeer());
		for (int i = 0; i < times; ++i)
		{
			ky::ReceivePeerPacket(server, from, packet.data(), packet.size());
		}
		WaitForSync();
	}

	// Hands over what has gathered and leaves the list empty, so each check sees just what came
	// since the last take. TakeChanges does the same but answers the count.
	static std::vector<std::string> TakePrints()
	{
		std::lock_guard lock(printMutex);
		return std::exchange(prints, {});
	}

	static size_t TakeChanges()
	{
		std::lock_guard lock(printMutex);
		return std::exchange(changes, {}).size();
	}

	static std::vector<std::string> TakeDrops() { return server->TakeDrops(); }

	// The lists are shared by the suite; what an earlier case left unread would otherwise count in
	// this one.
	void SetUp() override
	{
		TakePrints();
		TakeChanges();
		TakeDrops();
	}

	static inline ky::test::BareInstance* instance = nullptr;
	static inline ky::test::RecordingServer* server = nullptr;
	static inline EntityGameState* gameState = nullptr;
	static inline fwRefContainer<ky::StateBagComponent> bags;
	static inline NoNetwork network;
	static inline int32_t lastPeer = 100;
	// Guards both prints and changes.
	static inline std::mutex printMutex;
	static inline std::vector<std::string> prints;
	static inline std::vector<std::string> changes;
};

TEST_F(StateBagHandlers, ABurstOf125IsAppliedThenUpdatesAreDroppedWithOneWarningThenTheFloodDrops)
{
	ky::ClientRef client = MakeClient("burst");
	auto packet = ByteForm("open:burst", "k", "\x01");
	auto other = ByteForm("open:burst", "k", "\x02");
	for (int i = 0; i < 125; ++i)
	{
		Send(client, i % 2 ? packet : other);
	}
	EXPECT_EQ(TakeChanges(), 125u);
	EXPECT_TRUE(TakePrints().empty());

	// 125 + 50 = 175 packets, exactly the flood allowance: all 50 are discarded, yet the client
	// stays.
	Send(client, packet, 50);
	EXPECT_EQ(TakeChanges(), 0u) << "past the burst every update is discarded";
	EXPECT_TRUE(TakeDrops().empty()) << "175 packets are within the flood allowance";
	const std::string id = std::to_string(client->GetNetId());
	// The 50 discarded updates give one warning, made of four prints. The second ends without a
	// newline, so the third continues its line.
	EXPECT_EQ(TakePrints(),
	          (std::vector<std::string>{
	              "sbag-update-dropped: Client burst " + id + " sent too many state bag updates and had their "
	                                                          "updates dropped.\n",
	              "sbag-update-dropped: If you believe this to be a mistake please increase your "
	              "rateLimiter_stateBag_rate and rateLimiter_stateBag_burst. ",
	              "sbag-update-dropped: You can do this with `set rateLimiter_stateBag_rate [new value]`. The default "
	              "rate limit is 75 and burst limit is 125\n",
	              "sbag-update-dropped: You can disable this warning with `con_addChannelFilter sbag-update-dropped "
	              "drop` if you think you have this properly set up.\n",
	          }))
	    << "one warning per second at most";

	// The 176th packet is one past the flood allowance.
	Send(client, packet);
	EXPECT_EQ(TakeDrops(), std::vector<std::string>{id + " __kez_internal:server 8 Reliable state bag packet overflow."});
	auto flood = TakePrints();
	// The flood warning has four prints as well; the first and third are compared in full. The
	// size must be asserted before they are indexed.
	ASSERT_EQ(flood.size(), 4u);
	EXPECT_EQ(flood[0], "sbag-client-flood: Client burst " + id +
	                        " got dropped for sending too many state bag value updates.\n");
	EXPECT_EQ(flood[2], "sbag-client-flood: You can do this with `set rateLimiter_stateBagFlood_rate [new value]`. "
	                    "The default rate limit is 150 and burst limit is 175\n");

	Send(client, packet);
	EXPECT_TRUE(TakePrints().empty()) << "a client already dropping gets no second warning";
}

TEST_F(StateBagHandlers, OneUpdateOverTheSizeBurstDropsAtOnce)
{
	// A new client whose first packet is the large one, so the limits on the number of packets
	// have no part in the drop.
	ky::ClientRef client = MakeClient("large");
	// 262145 body bytes: the value fills what the id and key leave.
	std::string body(ky::BuildStateBagBitForm("open:large", "k", "\xC4"));
	// One byte more than 262144, which is twice the default size rate of 131072 named in the
	// warning.
	body.resize(262145, 'v');
	Send(client, Message(ky::HashName("msgStateBag", ky::NameCase::AsWritten), body));

	const std::string id = std::to_string(client->GetNetId());
	EXPECT_EQ(TakeChanges(), 0u);
	EXPECT_EQ(TakeDrops(), std::vector<std::string>{id + " __kez_internal:server 8 Reliable state bag packet overflow."});
	EXPECT_EQ(TakePrints(),
	          (std::vector<std::string>{
	              "sbag-size-kick: Client large " + id + " got dropped for sending too large of a state bag update.\n",
	              "sbag-size-kick: If you believe this to be a mistake please increase your "
	              "rateLimiter_stateBagSize_rate. ",
	              "sbag-size-kick: You can do this with `set rateLimiter_stateBagSize_rate [new value]`. The default "
	              "size rate limit is 131072.\n",
	              "sbag-size-kick: You can disable this warning with `con_addChannelFilter sbag-size-kick drop` if you "
	              "think you have this properly set up.\n",
	          }));
}

TEST_F(StateBagHandlers, EachFormHasItsOwnBuckets)
{
	ky::ClientRef client = MakeClient("forms");
	// Uses up the whole burst of the byte form, so the next update in that form is refused.
	Send(client, ByteForm("open:forms", "k", "\x01"), 125);
	Send(client, ByteForm("open:forms", "k", "\x02"));
	EXPECT_EQ(TakeChanges(), 125u) << "the 126th is refused";
	Send(client, BitForm("open:forms", "k", "\x03"));
	EXPECT_EQ(TakeChanges(), 1u) << "the bit form still has its whole burst";
	// The bag ends with the bit form's value; "\x02" came past the burst and was never stored.
	EXPECT_TRUE(bags->GetStateBag("open:forms")->GetKey("k") == std::optional<std::string>("\x03"));
}

TEST_F(StateBagHandlers, UpdatesForEntityBagsAndFromClientsWithoutSlots)
{
	struct Case
	{
		const char* what;
		std::string bagId;
		bool withSlot;
		// The object ids the game state should be asked for by one update; empty when the bag id
		// gives no usable number or the client may change nothing.
		std::vector<uint32_t> asked;
		bool applied;
	};
	// 70000 is 65536 + 4464, so its low 16 bits name entity 4464. 99999999999 is above 4294967295,
	// the largest 32-bit number, so nobody is asked.
	const Case cases[] = {
		{"an existing entity gets its bag and the update", "entity:42", true, {42}, true},
		{"the object id is the number's low 16 bits", "entity:70000", true, {4464}, true},
		{"digits end at the first other character", "entity:42abc", true, {42}, true},
		{"an entity that does not exist", "entity:7", true, {7}, false},
		{"no digits", "entity:x", true, {}, false},
		{"a number past 32 bits", "entity:99999999999", true, {}, false},
		{"not an entity bag", "missing:42", true, {}, false},
		{"a client without a slot changes nothing", "entity:42", false, {}, false},
	};
	int round = 0;
	for (const Case& c : cases)
	{
		{
			std::lock_guard lock(gameState->mutex);
			gameState->asked.clear();
			// Letting go of these bags ends them: the first row gives entity:42 a bag, and the
			// last row expects it to have none.
			gameState->bags.clear();
		}
		ky::ClientRef client = MakeClient("entity" + std::to_string(round++), c.withSlot);
		// The byte form writes key "k" and the bit form key "b", so one bag can show that both
		// arrived.
		Send(client, ByteForm(c.bagId, "k", "\x05"));
		Send(client, BitForm(c.bagId, "b", "\x06"));
		std::lock_guard lock(gameState->mutex);
		std::vector<uint32_t> expectedAsks;
		for (uint32_t id : c.asked)
		{
			// Asked once per form: each update names the missing bag.
			expectedAsks.insert(expectedAsks.end(), {id, id});
		}
		// When the first update creates the bag, the second finds it and asks nothing: {42}.
		// Entity 7 never gets one, so both updates ask: {7, 7}. A row marked applied must list an
		// id, as asked[0] is read.
		EXPECT_EQ(gameState->asked, c.applied ? std::vector<uint32_t>{c.asked[0]} : expectedAsks) << c.what;
		auto bag = bags->GetStateBag(c.bagId);
		EXPECT_EQ(bool(bag), c.applied) << c.what;
		if (bag)
		{
			EXPECT_EQ(bag->GetKey("k"), std::optional<std::string>("\x05")) << c.what;
			EXPECT_EQ(bag->GetKey("b"), std::optional<std::string>("\x06")) << c.what;
			// One change per form. Taking them empties the list, so the check for 0 below holds
			// for rows with a bag and rows without.
			EXPECT_EQ(TakeChanges(), 2u) << c.what;
		}
		EXPECT_EQ(TakeChanges(), 0u) << c.what;
	}
}
}
