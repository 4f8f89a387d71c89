/*
 * Checks the state one client keeps and the registry that finds clients by GUID, net id, peer and
 * connection token hash. The client tests build a client on a silent sender, so no server takes
 * part. The registry tests make clients through the registry, give them a joined or a temporary
 * net id, and then check that each lookup, count and copy follows every change. Two tests add
 * threads, for simultaneous admission and for a last reference released elsewhere.
 */
#include "clients/Client.h"
#include "clients/ClientRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <atomic>
#include <optional>
#include <thread>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Returning false keeps the walk going, so the list holds every principal in the order the client
// gives them.
std::vector<std::string> Principals(ky::Client& client)
{
	std::vector<std::string> names;
	client.GetPrincipals([&names](const se::Principal& principal) {
		names.push_back(principal.GetIdentifier());
		return false;
	});
	return names;
}

TEST(Client, ANewClientHasNoIdsNoPeerAndNoPrincipals)
{
	ky::ClientRef client = ky::ClientRef::Make("guid-1", ky::ClientSender::Silent());
	EXPECT_FALSE(client->HasNetId());
	EXPECT_FALSE(client->HasConnected());
	EXPECT_FALSE(client->HasSlotId());
	EXPECT_EQ(client->GetPeer(), 0);
	EXPECT_EQ(client->GetLastSeen().count(), 0);
	EXPECT_TRUE(Principals(*client).empty());
	// Before the first Touch the last-seen time is zero. Right after it the time online still
	// rounds to 0 seconds.
	client->Touch();
	EXPECT_EQ(client->GetSecondsOnline(), 0u);
}

TEST(Client, NetIdKeepsThePreviousOneAndMakesThePrincipals)
{
	ky::ClientRef client = ky::ClientRef::Make("guid-2", ky::ClientSender::Silent());
	client->AddIdentifier("license:abc");
	client->AddIdentifier("ip:127.0.0.1");
	std::vector<uint32_t> previous;
	// The signal carries the id being replaced, not the new one. On the first assignment that is
	// 0xFFFF, the mark for no id, so HasPreviousNetId stays false.
	client->OnNetIdAssigned.Connect([&previous](uint32_t id) { previous.push_back(id); });

	client->SetNetId(5);
	EXPECT_EQ(client->GetPreviousNetId(), 0xFFFFu);
	EXPECT_FALSE(client->HasPreviousNetId());
	EXPECT_TRUE(client->HasConnected());
	EXPECT_EQ(previous, std::vector<uint32_t>{0xFFFF});
	// Identifiers come first, in the order they were added and prefixed with "identifier.", then
	// "player." with the net id.
	EXPECT_EQ(Principals(*client),
	          (std::vector<std::string>{"identifier.license:abc", "identifier.ip:127.0.0.1", "player.5"}));

	// A principal scope lets access checks on this thread see the player.
	se::Context* outer = seGetCurrentContext();
	fwRefContainer<se::Context> context;
	seCreateContext(&context);
	context->MakeCurrent();
	// The entry allows player.5 only, and a principal counts only while its scope is open on this
	// thread: the same check is refused before, passes inside and is refused again after.
	context->AddAccessControlEntry(se::Principal{"player.5"}, se::Object{"command.kick"}, se::AccessType::Allow);
	EXPECT_FALSE(context->CheckPrivilege(se::Object{"command.kick"}));
	{
		auto scope = client->EnterPrincipalScope();
		EXPECT_TRUE(context->CheckPrivilege(se::Object{"command.kick"}));
	}
	EXPECT_FALSE(context->CheckPrivilege(se::Object{"command.kick"}));
	// MakeCurrent above replaced this thread's context. The earlier one has to come back before
	// the local context is released, or later checks on the thread would use the wrong one.
	outer->MakeCurrent();
}

// Without a backend that knows the peer, only a never-connected client that
// may not be declared dead by the backend is alive.
TEST(Client, LivenessFollowsTheCanBeDeadFlagAndThePeer)
{
	struct Case
	{
		const char* name;
		bool connect;
		// An empty optional leaves the "canBeDead" entry unset, which is a different case from
		// storing false.
		std::optional<bool> canBeDead;
		bool dead;
	};
	for (const Case& c : {Case{"never connected", false, std::nullopt, false},
	                      Case{"never connected, may not be dead", false, false, false},
	                      Case{"never connected, may be dead", false, true, true},
	                      Case{"connected", true, std::nullopt, true}})
	{
		ky::ClientRef client = ky::ClientRef::Make(c.name, ky::ClientSender::Silent());
		client->Touch();
		if (c.connect)
		{
			// An ordinary net id makes HasConnected true. The silent sender knows no peer for it,
			// so the client counts as dead although it was touched a moment ago.
			client->SetNetId(1);
		}
		if (c.canBeDead)
		{
			client->SetData("canBeDead", *c.canBeDead);
		}
		EXPECT_EQ(client->IsDead(), c.dead) << c.name;
	}

	ky::ClientRef client = ky::ClientRef::Make("typed wrong", ky::ClientSender::Silent());
	// The flag must be stored as a bool. Another type throws from IsDead instead of being read as
	// false.
	client->SetData("canBeDead", std::string("yes"));
	EXPECT_THROW(client->IsDead(), std::bad_any_cast);
}

TEST(Client, DataHoldsTypedValuesAndRefusesOtherTypes)
{
	ky::ClientRef client = ky::ClientRef::Make("guid-3", ky::ClientSender::Silent());
	EXPECT_EQ(client->GetData("playerEntity"), nullptr);
	client->SetData<uint32_t>("playerEntity", 42);
	EXPECT_EQ(ky::AnyCast<uint32_t>(client->GetData("playerEntity")), 42u);
	// The type must match exactly: a stored uint32_t is not widened to uint64_t. Setting the same
	// key again replaces the value.
	EXPECT_THROW(ky::AnyCast<uint64_t>(client->GetData("playerEntity")), std::bad_any_cast);
	client->SetData<uint32_t>("playerEntity", 43);
	EXPECT_EQ(ky::AnyCast<uint32_t>(client->GetData("playerEntity")), 43u);
}

TEST(ClientRegistry, IndicesFollowTheClientAndForgetItOnRemoval)
{
	auto registry = MakeRef<ky::ClientRegistry>();
	ky::ClientRef first = registry->MakeClient("first");
	ky::ClientRef second = registry->MakeClient("second");
	// Token and peer are set before the client joins, and the registry has to find it by both
	// afterwards.
	first->SetConnectionToken("Token-A");
	first->SetPeer(7, net::PeerAddress());

	registry->HandleConnectedClient(first);
	registry->HandleConnectedClient(second);
	EXPECT_EQ(first->GetNetId(), 1u);
	EXPECT_EQ(second->GetNetId(), 2u);
	EXPECT_EQ(registry->GetConnectedClientCount(), 2u);

	EXPECT_EQ(registry->GetClientByGuid("first"), first);
	EXPECT_EQ(registry->GetClientByNetId(2), second);
	EXPECT_EQ(registry->GetClientByPeer(7), first);
	// The token hash ignores case: the client was given "Token-A" and is found by the hash of
	// "token-a".
	EXPECT_EQ(registry->GetClientByConnectionTokenHash(ky::ConnectionTokenHash("token-a")), first);
	// There is no host until a net id is named. GetHost then gives the client that holds that id,
	// here 2.
	EXPECT_FALSE(registry->GetHost());
	registry->SetHostNetId(2);
	EXPECT_EQ(registry->GetHost(), second);

	// A net id that moves leaves nothing behind under the old one.
	first->SetNetId(9);
	EXPECT_FALSE(registry->GetClientByNetId(1));
	EXPECT_EQ(registry->GetClientByNetId(9), first);

	int dropped = 0;
	first->OnDropped.Connect([&dropped] { ++dropped; });
	// Removal raises OnDropped once and clears all four lookups, including the new net id 9. The
	// connected count goes from 2 to 1.
	registry->RemoveClient(first);
	EXPECT_EQ(dropped, 1);
	EXPECT_FALSE(registry->GetClientByGuid("first"));
	EXPECT_FALSE(registry->GetClientByNetId(9));
	EXPECT_FALSE(registry->GetClientByPeer(7));
	EXPECT_FALSE(registry->GetClientByConnectionTokenHash(ky::ConnectionTokenHash("token-a")));
	EXPECT_EQ(registry->GetConnectedClientCount(), 1u);
}

TEST(ClientRegistry, ForAllClientsSkipsDroppingClientsAndNetIdsSkipHeldOnes)
{
	auto registry = MakeRef<ky::ClientRegistry>();
	ky::ClientRef held = registry->MakeClient("held");
	// Set directly, ahead of any join, so that the assignment below has a taken id to step over:
	// "next" gets 1 and "after" gets 3.
	held->SetNetId(2);
	ky::ClientRef dropping = registry->MakeClient("dropping");
	dropping->SetDropping();
	ky::ClientRef next = registry->MakeClient("next");

	registry->HandleConnectedClient(next);
	EXPECT_EQ(next->GetNetId(), 1u);
	ky::ClientRef after = registry->MakeClient("after");
	registry->HandleConnectedClient(after);
	EXPECT_EQ(after->GetNetId(), 3u) << "2 is held";

	std::vector<std::string> seen;
	registry->ForAllClients([&seen](const ky::ClientRef& client) { seen.push_back(client->GetGuid()); });
	// Sorted because the check is about which clients are visited, not in what order. "dropping"
	// must be missing.
	std::sort(seen.begin(), seen.end());
	EXPECT_EQ(seen, (std::vector<std::string>{"after", "held", "next"}));
}

// A connecting client is named by a temporary id of its own, above every
// joined player's, until it joins; the registry finds it by that id, and it
// counts as no connected player.
TEST(ClientRegistry, ConnectingClientsHaveTemporaryIdsOfTheirOwnUntilTheyJoin)
{
	auto registry = MakeRef<ky::ClientRegistry>();
	ky::ClientRef ann = registry->MakeClient("ann");
	ky::ClientRef bob = registry->MakeClient("bob");
	ann->AddIdentifier("ip:127.0.0.2");
	// Temporary ids count up from 65536: ann gets 65536 and bob 65537. They satisfy HasNetId but
	// not HasConnected, so the connected count stays 0.
	registry->GiveTemporaryNetId(ann);
	registry->GiveTemporaryNetId(bob);
	const uint32_t annTemporary = ann->GetNetId();
	EXPECT_EQ(annTemporary, ky::Client::kFirstTemporaryNetId);
	EXPECT_EQ(bob->GetNetId(), annTemporary + 1);
	for (const ky::ClientRef& client : {ann, bob})
	{
		EXPECT_TRUE(client->HasNetId());
		EXPECT_FALSE(client->HasConnected());
		EXPECT_EQ(registry->GetClientByNetId(client->GetNetId()), client);
	}
	EXPECT_EQ(Principals(*ann), (std::vector<std::string>{"identifier.ip:127.0.0.2", "player.65536"}));
	EXPECT_EQ(registry->GetConnectedClientCount(), 0u);

	// Joining swaps the temporary id for the lowest free ordinary one, 1. The temporary id remains
	// as the previous id, but the registry no longer finds anybody under it.
	registry->HandleConnectedClient(ann);
	EXPECT_EQ(ann->GetNetId(), 1u);
	EXPECT_EQ(ann->GetPreviousNetId(), annTemporary);
	EXPECT_FALSE(registry->GetClientByNetId(annTemporary));
	EXPECT_EQ(registry->GetClientByNetId(1), ann);
	EXPECT_EQ(registry->GetConnectedClientCount(), 1u);

	// A later connecting client never takes an id another one holds.
	ky::ClientRef cat = registry->MakeClient("cat");
	// The two checks leave cat 65538 or higher: 65537 is bob's, and ann's 65536 is not handed out
	// again although she gave it up.
	registry->GiveTemporaryNetId(cat);
	EXPECT_NE(cat->GetNetId(), bob->GetNetId());
	EXPECT_GT(cat->GetNetId(), ky::Client::kFirstTemporaryNetId);

	// Bob never joined, so his removal frees his temporary id and leaves the connected count at 1.
	registry->RemoveClient(bob);
	EXPECT_FALSE(registry->GetClientByNetId(annTemporary + 1));
	EXPECT_EQ(registry->GetConnectedClientCount(), 1u);
}

// Admissions run on a pool of threads: however many make clients at one
// moment, no more than the room get in, dropping clients take no place, and
// a refusal leaves nothing behind.
TEST(ClientRegistry, MakersAtOneMomentNeverTakeMoreThanTheRoom)
{
	// Twelve makers with four tries each make 48 attempts on 16 places, so 32 must be refused. The
	// rounds repeat the race, since one run may miss a bad interleaving.
	constexpr size_t kRoom = 16;
	constexpr int kMakers = 12;
	constexpr int kRounds = 40;
	for (int round = 0; round < kRounds; ++round)
	{
		auto registry = MakeRef<ky::ClientRegistry>();
		// A dropping client is already present. If it took a place, only 15 makers would get in.
		registry->MakeClient("leaving")->SetDropping();
		std::atomic<int> ready{0};
		std::atomic<size_t> made{0};
		std::vector<std::thread> makers;
		for (int maker = 0; maker < kMakers; ++maker)
		{
			makers.emplace_back([&, maker] {
				++ready;
				// Spins until all twelve threads have started, so that their attempts overlap.
				while (ready.load() < kMakers)
				{
				}
				for (int i = 0; i < 4; ++i)
				{
					// Maker 3 uses "30" to "33", so no two attempts share a GUID. A repeated one
					// would replace a client, and the number made would no longer match the number
					// held. An empty reference means refused.
					if (registry->MakeClientWithin(std::to_string(maker * 10 + i), kRoom))
					{
						++made;
					}
				}
			});
		}
		for (auto& maker : makers)
		{
			maker.join();
		}
		size_t held = 0;
		// The walk skips the dropping client, so this counts only admitted ones and must equal the
		// number of successes.
		registry->ForAllClients([&held](const ky::ClientRef&) { ++held; });
		ASSERT_EQ(made.load(), kRoom) << "round " << round;
		ASSERT_EQ(held, kRoom) << "round " << round;
	}
}

// The registry keeps its clients side by side and fills a leaving one's
// place with the last: each removal, from the front, the middle or the end,
// must leave every other client found by its GUID and copied exactly once.
TEST(ClientRegistry, RemovalsAnywhereLeaveTheOthersFoundAndCopiedOnce)
{
	auto registry = MakeRef<ky::ClientRegistry>();
	std::vector<ky::ClientRef> clients;
	for (int i = 0; i < 20; ++i)
	{
		clients.push_back(registry->MakeClient("guid-" + std::to_string(i)));
	}
	// The same GUID again takes the place of the client that had it.
	ky::ClientRef replaced = std::exchange(clients[4], registry->MakeClient("guid-4"));
	// The removals take the end, the front, a middle place and the client that replaced another.
	// 16 of the 20 stay.
	for (size_t removed : {size_t(19), size_t(0), size_t(9), size_t(4)})
	{
		registry->RemoveClient(clients[removed]);
		// An emptied slot marks the client as gone, so the expected list below leaves it out.
		clients[removed] = {};
	}
	// The registry had already let go of this client when its GUID was taken over. Removing it now
	// must not disturb the others.
	registry->RemoveClient(replaced);

	std::vector<ky::ClientRef> copied;
	registry->CopyClients(copied);
	std::vector<std::string> copiedGuids;
	for (const ky::ClientRef& client : copied)
	{
		copiedGuids.push_back(client->GetGuid());
	}
	std::vector<std::string> expected;
	for (const ky::ClientRef& client : clients)
	{
		if (client)
		{
			expected.push_back(client->GetGuid());
			EXPECT_EQ(registry->GetClientByGuid(client->GetGuid()), client) << client->GetGuid();
		}
	}
	std::sort(copiedGuids.begin(), copiedGuids.end());
	std::sort(expected.begin(), expected.end());
	// Both sides are sorted lists, not sets, so a client copied twice fails here as surely as one
	// left out.
	EXPECT_EQ(copiedGuids, expected);
	for (const char* gone : {"guid-0", "guid-4", "guid-9", "guid-19"})
	{
		EXPECT_FALSE(registry->GetClientByGuid(gone)) << gone;
	}
}

TEST(ClientRegistry, ALastReferenceOnAnotherThreadDestroysTheClient)
{
	auto registry = MakeRef<ky::ClientRegistry>();
	ky::ClientRef client = registry->MakeClient("leaving");
	// The weak reference shows whether the client still exists without keeping it alive.
	ky::ClientWeakRef weak(client);
	registry->RemoveClient(client);
	// Moving the reference into the thread makes it the last one, so the reset destroys the client
	// there. The join finishes that before the check, which would also fail if the registry still
	// held a reference.
	std::thread([moved = std::move(client)]() mutable { moved.reset(); }).join();
	EXPECT_TRUE(weak.expired());
}
}
