// The client messages the core handles itself: routing between clients,
// the host election and claim, quitting, time sync, state bag updates, and
// the players' console commands and script events.
// svNetwork.

#include "messages/CoreMessages.h"

#include "messages/ClientPacketHandlers.h"
#include "clients/ClientRegistry.h"
#include "clients/DropReasons.h"
#include "core/GameModeFlags.h"
#include "core/GameServer.h"
#include "core/CallbackList.h"
#include "messages/HostVotes.h"
#include "core/KeyedRateLimiter.h"
#include "NameHash.h"
#include "ServerClock.h"
#include "core/ServerGameStatePublic.h"
#include "messages/StateBagPacketHandlers.h"

#include "console/Console.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace ky
{
namespace
{
// Evaluated at compile time, so the names in kCoreMessages and the static_assert below it cost
// nothing at run time. The case is kept as written: a name spelled with different capitals is a
// different message.
constexpr uint32_t Hash(std::string_view name)
{
	return HashName(name, NameCase::AsWritten);
}

// svNetwork only: one per game server.
struct Election
{
	HostVotes votes;
	// A client may send votes as fast as it likes: the console shows what
	// its votes print for at most one vote a second.
	KeyedRateLimiter<uint32_t, 0> shownVotes{1.0, 1.0};
};

// The first vote on a server makes its entry and later calls find the same one. Nothing here locks
// the map, so a call from another thread would race. The reference stays good when other servers
// are added, since an unordered_map does not move its elements.
Election& ElectionOf(GameServer* server)
{
	static std::unordered_map<GameServer*, Election> elections;
	return elections.try_emplace(server).first->second;
}

// Goes to every client, the new host included. The type is the one a claim arrives with, but the
// layouts differ: a claim carries the base alone, the broadcast puts the host's net id before it.
void BroadcastHost(GameServer* server, uint16_t netId, uint32_t base)
{
	net::Buffer message;
	message.Write<uint32_t>(Hash("msgIHost"));
	message.Write<uint16_t>(netId);
	message.Write<uint32_t>(base);
	server->GetClientRegistry()->ForAllClients(
	    [&](const ClientRef& client) { client->SendPacket(0, message, NetPacketType_Reliable); });
}

// Copies by size and not up to a terminator, so zero bytes inside the text are kept. An empty
// remainder gives an empty string.
std::string Rest(net::Buffer& buffer, size_t limit)
{
	size_t size = std::min<size_t>(buffer.GetRemainingBytes(), limit);
	return std::string(reinterpret_cast<const char*>(buffer.GetRemainingBytesPtr()), size);
}

// The packet is a 16-bit target, a 16-bit field that is read and ignored, then the payload. The
// payload's size is taken from what remains in the buffer, never from the sender.
void HandleRoute(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	if (buffer.GetRemainingBytes() < 4)
	{
		return;
	}
	uint16_t target = buffer.Read<uint16_t>();
	buffer.Read<uint16_t>();
	size_t size = buffer.GetRemainingBytes();
	// The relayed message states the size in 16 bits: 65535 still fits, while 65536 would be
	// written as 0.
	if (size == 0 || size > 65535)
	{
		return;
	}
	std::vector<uint8_t> payload(buffer.GetRemainingBytesPtr(), buffer.GetRemainingBytesPtr() + size);
	// In this mode the target is ignored and nothing is relayed: the payload goes to the game
	// state on the sync loop. The task holds its own copy of the bytes and a reference to the
	// client, so it does not depend on the packet's buffer.
	if (IsTandem())
	{
		client->SetHasRouted();
		auto gameState = server->GetInstance()->GetComponent<ServerGameStatePublic>();
		server->GetCallbackList(LoopId::Sync).Add([gameState, client, payload] { gameState->ParseGameStatePacket(client, payload); });
		return;
	}
	if (target == client->GetNetId())
	{
		return;
	}
	ClientRef to = server->GetClientRegistry()->GetClientByNetId(target);
	if (!to)
	{
		return;
	}
	net::Buffer message;
	message.Write<uint32_t>(Hash("msgRoute"));
	message.Write<uint16_t>(static_cast<uint16_t>(client->GetNetId()));
	message.Write<uint16_t>(static_cast<uint16_t>(size));
	message.Write(payload.data(), size);
	to->SendPacket(1, message, NetPacketType_Unreliable);
	// Reached only once a route had another, existing client as its target. HandleVote counts the
	// clients marked here to work out how many votes an election needs.
	client->SetHasRouted();
}

// A vote is a candidate's net id and a base, 32 bits each. A vote for the present host is not
// counted, but one for another client is, even while that host is alive.
void HandleVote(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	if (IsTandem() || buffer.GetRemainingBytes() < 8)
	{
		return;
	}
	uint32_t candidateId = buffer.Read<uint32_t>();
	uint32_t base = buffer.Read<uint32_t>();
	ClientRegistry* registry = server->GetClientRegistry();
	Election& election = ElectionOf(server);
	// Asked once per vote, so that a vote shows all its lines or none.
	std::optional<bool> shown;
	auto print = [&](std::string_view format, const auto&... arguments) {
		if (!shown)
		{
			shown = election.shownVotes.Consume(client->GetNetId(), 1.0);
		}
		if (*shown)
		{
			console::Printf("gamesrv", format, arguments...);
		}
	};
	ClientRef host = registry->GetHost();
	if (host && host->GetNetId() == candidateId)
	{
		print("Got a late vouch for %s - they're the current arbitrator!\n", host->GetName());
		return;
	}
	ClientRef candidate = registry->GetClientByNetId(candidateId);
	if (!candidate)
	{
		print("Got a late vouch for %d, who doesn't exist.\n", candidateId);
		return;
	}
	size_t routed = 0;
	registry->ForAllClients([&](const ClientRef& each) { routed += each->HasRouted() ? 1 : 0; });
	// Worked out anew at each vote, since more clients may have routed since the last one. With 4
	// routed clients, 4 * 0.6 = 2.4 rounds up to 3; with none, one vote is still needed.
	int needed = HostVotes::Needed(routed);
	HostVotes& votes = election.votes;
	// A voter's repeated vote adds nothing, but the tally it returns is still compared with the
	// present threshold.
	int count = votes.Vote(client->GetNetId(), candidateId);
	print("Received a vouch for %s, they have %d vouches and need %d.\n", candidate->GetName(), count, needed);
	if (count >= needed)
	{
		print("%s is the new arbitrator, with an overwhelming %d vote/s.\n", candidate->GetName(), count);
		// Forgets the voters along with the tallies; without this, nobody who voted in this
		// election could vote in the next.
		votes.Clear();
		// The base is the one sent with the vote that reached the threshold; those of earlier
		// votes are not kept.
		candidate->SetDevUved(base);
		registry->SetHostNetId(static_cast<uint16_t>(candidateId));
		BroadcastHost(server, static_cast<uint16_t>(candidateId), base);
	}
}

// Needs no votes, so it succeeds only while there is no host or the host is dead. The first claim
// handled wins, and later ones are ignored as long as that client lives.
void HandleClaim(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	if (IsTandem() || buffer.GetRemainingBytes() < 4)
	{
		return;
	}
	uint32_t base = buffer.Read<uint32_t>();
	ClientRegistry* registry = server->GetClientRegistry();
	ClientRef host = registry->GetHost();
	if (host && !host->IsDead())
	{
		return;
	}
	client->SetDevUved(base);
	registry->SetHostNetId(static_cast<uint16_t>(client->GetNetId()));
	BroadcastHost(server, static_cast<uint16_t>(client->GetNetId()), base);
}

void HandleQuit(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	size_t remaining = buffer.GetRemainingBytes();
	// The last byte is left off whatever it holds, and the text is cut at 1024 bytes: 7 remaining
	// bytes give 6, and 3000 give 1024.
	std::string reason = remaining == 0 ? std::string() : Rest(buffer, std::min<size_t>(remaining - 1, 1024));
	server->DropClientWithReason(client, std::string(kClientDropResource), static_cast<int>(DropReason::Client), reason);
}

// Both of the client's values go back unchanged, followed by the server's clock. The clock is cut
// to 32 bits, so it wraps round.
void HandleTimeSync(GameServer*, const ClientRef& client, net::Buffer& buffer)
{
	if (buffer.GetRemainingBytes() != 8)
	{
		return;
	}
	uint32_t first = buffer.Read<uint32_t>();
	uint32_t second = buffer.Read<uint32_t>();
	net::Buffer reply;
	reply.Write<uint32_t>(Hash("msgTimeSync"));
	reply.Write<uint32_t>(first);
	reply.Write<uint32_t>(second);
	reply.Write<uint32_t>(static_cast<uint32_t>(msec().count()));
	client->SendPacket(1, reply, NetPacketType_Reliable);
}

// This and the forwarders below give the handlers the signature CoreMessage needs; they take the
// server's instance where the table passes the server.
void HandleStateBag(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	StateBagPacketHandler::Handle(server->GetInstance(), client, buffer);
}

void HandleStateBagV2(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	StateBagPacketHandlerV2::Handle(server->GetInstance(), client, buffer);
}

void HandleServerCommand(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	ServerCommandPacketHandler::Handle(server->GetInstance(), client, buffer);
}

void HandleServerEvent(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	ServerEventPacketHandler::Handle(server->GetInstance(), client, buffer);
}

void HandleNetGameEventV2(GameServer* server, const ClientRef& client, net::Buffer& buffer)
{
	NetGameEventPacketHandlerV2::Handle(server->GetInstance(), client, buffer);
}

// Handled by the core itself, before the registered handlers are asked:
// routes, host election, quits, events, commands, time sync, state bags
// and game events.
struct CoreMessage
{
	uint32_t type;
	void (*handle)(GameServer*, const ClientRef&, net::Buffer&);
};

constexpr CoreMessage kCoreMessages[] = {
    {Hash("msgRoute"), &HandleRoute},   {Hash("msgHeHost"), &HandleVote},         {Hash("msgIHost"), &HandleClaim},
    {Hash("msgIQuit"), &HandleQuit},    {Hash("msgTimeSyncReq"), &HandleTimeSync},
    {Hash("msgStateBag"), &HandleStateBag}, {Hash("msgStateBagV2"), &HandleStateBagV2},
    {Hash("msgServerCommand"), &HandleServerCommand}, {Hash("msgServerEvent"), &HandleServerEvent},
    {Hash("msgNetGameEventV2"), &HandleNetGameEventV2},
};
// Checks rows by position: 7 is msgServerCommand and 9 is msgNetGameEventV2. A row inserted before
// them shifts the indexes and stops the build until these are changed too.
static_assert(kCoreMessages[0].type == 0xE938445B && kCoreMessages[7].type == 0xB18D4FC4 &&
              kCoreMessages[9].type == 0x2B513E19);
}

// True means that the type is in the table, not that the packet was accepted: handlers return
// nothing and drop malformed packets silently.
bool HandleCoreMessage(GameServer* server, uint32_t type, const ClientRef& client, net::Buffer& buffer)
{
	for (const auto& message : kCoreMessages)
	{
		if (message.type == type)
		{
			message.handle(server, client, buffer);
			return true;
		}
	}
	return false;
}

// Read from the table that HandleCoreMessage searches, so a new row appears in both.
std::vector<uint32_t> CoreMessageTypes()
{
	std::vector<uint32_t> types;
	for (const auto& message : kCoreMessages)
	{
		types.push_back(message.type);
	}
	return types;
}
}
