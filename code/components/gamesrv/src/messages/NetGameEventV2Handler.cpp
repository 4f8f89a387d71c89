/*
 * Parses a client's game event, narrows its target list and relays it to the clients that remain.
 * The outgoing packet is built before the game state is asked, so that the same bytes serve both
 * paths. If the game state returns no decision, the event is routed at once on the calling thread;
 * otherwise the decision is run on the main thread and the event is routed only if it returns
 * true.
 */
#include "messages/ClientPacketHandlers.h"

#include "core/GameServerComms.h"
#include "NameHash.h"

#include <bitset>
#include <span>

namespace ky
{
namespace
{
constexpr uint32_t kNetGameEventV2Message = HashName("msgNetGameEventV2", NameCase::AsWritten);
static_assert(kNetGameEventV2Message == 0x2B513E19);

constexpr size_t kMaxPacketBytes = 1542;
constexpr size_t kMaxDataBytes = 1024;
// Net ids below this are kept once however often they are listed.
constexpr size_t kDedupeIds = 2056;
}

void NetGameEventPacketHandlerV2::Handle(ServerInstanceBase* instance, const ClientRef& client, net::Buffer& buffer)
{
	if (buffer.GetLength() > kMaxPacketBytes || !buffer.CanRead(1))
	{
		return;
	}
	const uint8_t targetCount = buffer.Read<uint8_t>();
	// The 7 bytes are the name hash (4), the event id (2) and the reply flag (1). With 3 targets,
	// 3 * 2 + 7 = 13 bytes must follow the count, so the reads below need no checks of their own.
	if (!buffer.CanRead(size_t(targetCount) * 2 + 7))
	{
		return;
	}
	std::vector<uint16_t> sentTargets(targetCount);
	for (uint16_t& target : sentTargets)
	{
		target = buffer.Read<uint16_t>();
	}
	NetGameEventV2Record record;
	record.eventNameHash = buffer.Read<uint32_t>();
	record.eventId = buffer.Read<uint16_t>();
	const uint8_t flag = buffer.Read<uint8_t>();
	record.isReply = flag != 0;
	const size_t dataBytes = buffer.GetRemainingBytes();
	if (dataBytes == 0 || dataBytes > kMaxDataBytes)
	{
		return;
	}
	// A view into the receive buffer, not a copy, so the record must not outlive this call.
	record.data = std::span(buffer.GetRemainingBytesPtr(), dataBytes);
	record.targets = sentTargets;

	net::Buffer packet;
	packet.Write<uint32_t>(kNetGameEventV2Message);
	// The sender's id comes from its connection, not from the packet. The target list is not
	// passed on.
	packet.Write<uint16_t>(uint16_t(client->GetNetId()));
	packet.Write<uint32_t>(record.eventNameHash);
	packet.Write<uint16_t>(record.eventId);
	packet.Write<uint8_t>(flag);
	packet.Write(record.data.data(), dataBytes);

	auto gameState = instance->GetComponent<ServerGameStatePublic>();
	auto clients = instance->GetComponent<ClientRegistry>();
	const uint32_t bucket = gameState->GetClientRoutingBucket(client);

	// Per receiving thread, cleared for every packet.
	thread_local std::bitset<kDedupeIds> seen;
	seen.reset();
	std::vector<uint16_t> kept;
	kept.reserve(targetCount);
	for (uint16_t netId : sentTargets)
	{
		if (netId < kDedupeIds)
		{
			if (seen.test(netId))
			{
				continue;
			}
			seen.set(netId);
		}
		ClientRef target = clients->GetClientByNetId(netId);
		// The slot test comes before GetSlotId is used for the relevance check.
		if (!target || gameState->GetClientRoutingBucket(target) != bucket || !target->HasSlotId() ||
		    !gameState->IsPlayerRelevantToSlot(client, target->GetSlotId()))
		{
			continue;
		}
		kept.push_back(netId);
	}

	NetGameEventDecision decision = gameState->HandleNetGameEventV2(client, kept, record);
	if (!decision)
	{
		RouteEvent(gameState, bucket, kept, clients, packet);
		return;
	}
	// Everything is captured by value, because this function's locals are gone when the callback
	// runs later.
	gscomms_execute_callback_on_main_thread(
	    [gameState, bucket, kept = std::move(kept), clients, decision = std::move(decision), packet] {
		    if (decision())
		    {
			    RouteEvent(gameState, bucket, kept, clients, packet);
		    }
	    },
	    false);
}

void NetGameEventPacketHandlerV2::RouteEvent(const fwRefContainer<ServerGameStatePublic>&, uint32_t,
                                             const std::vector<uint16_t>& targets,
                                             const fwRefContainer<ClientRegistry>& clients, const net::Buffer& packet)
{
	for (uint16_t netId : targets)
	{
		// Looked up again, since a target may have left while the decision was waiting.
		if (ClientRef target = clients->GetClientByNetId(netId))
		{
			target->SendPacket(1, packet, NetPacketType_Reliable);
		}
	}
}
}
