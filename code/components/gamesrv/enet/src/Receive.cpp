// The receive half of the protocol: datagrams taken from the socket in
// batches under a time budget, checked against the peer they name, and their
// commands applied.

#include "Internal.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace ky::enet
{
namespace
{
// A peer in DISCONNECT_LATER still counts as connected: its queued commands are still waiting for
// acknowledgement (see HandleAcknowledge), so sends, pings and limits from it stay valid until the
// real disconnect begins.
bool IsConnected(const ENetPeer* peer)
{
	return peer->state == ENET_PEER_STATE_CONNECTED || peer->state == ENET_PEER_STATE_DISCONNECT_LATER;
}

// Derives a send window from the two bandwidths, where 0 means no limit given. With both 0 the
// window is the maximum; with one 0, max() picks the other; otherwise the slower side decides. The
// division comes first and truncates, so a bandwidth below the scale yields 0, and the final clamp
// lifts that to the minimum window.
uint32_t WindowSizeFor(uint32_t hostBandwidth, uint32_t peerBandwidth)
{
	uint32_t windowSize;
	if (hostBandwidth == 0 && peerBandwidth == 0)
	{
		windowSize = ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE;
	}
	else if (hostBandwidth == 0 || peerBandwidth == 0)
	{
		windowSize = std::max(hostBandwidth, peerBandwidth) / ENET_PEER_WINDOW_SIZE_SCALE *
		             ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
	}
	else
	{
		windowSize = std::min(hostBandwidth, peerBandwidth) / ENET_PEER_WINDOW_SIZE_SCALE *
		             ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
	}
	return std::clamp<uint32_t>(windowSize, ENET_PROTOCOL_MINIMUM_WINDOW_SIZE, ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
}

// Advances a session id by one within the bits the header has for it; 0xFF means the remote
// offered none, so the slot's current id is used. The result must differ from `avoid`, the id this
// slot used last, or late datagrams of the earlier connection would pass the session check. With a
// two-bit mask, offered 2 and avoid 3 gives 3, which collides and wraps to 0.
uint8_t NextSessionId(uint8_t offered, uint8_t current, uint8_t avoid)
{
	constexpr uint8_t kMask = ENET_PROTOCOL_HEADER_SESSION_MASK >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
	uint8_t id = static_cast<uint8_t>(((offered == 0xFF ? current : offered) + 1) & kMask);
	if (id == avoid)
	{
		id = static_cast<uint8_t>((id + 1) & kMask);
	}
	return id;
}

// With an event to fill, the peer becomes CONNECTED at once and the event reports it. Without one,
// the peer is parked in a pending or succeeded state through enet_protocol_dispatch_state instead.
void NotifyConnect(ENetHost* host, ENetPeer* peer, ENetEvent* event)
{
	host->recalculateBandwidthLimits = 1;
	if (event)
	{
		enet_protocol_change_state(peer, ENET_PEER_STATE_CONNECTED);
		event->type = ENET_EVENT_TYPE_CONNECT;
		event->peer = peer;
		event->data = peer->eventData;
	}
	else
	{
		enet_protocol_dispatch_state(host, peer,
		                             peer->state == ENET_PEER_STATE_CONNECTING ? ENET_PEER_STATE_CONNECTION_SUCCEEDED
		                                                                       : ENET_PEER_STATE_CONNECTION_PENDING);
	}
}

// Answers a connect request by claiming a free slot, settling the connection's parameters and
// queueing a VERIFY_CONNECT. Every refusal comes before the slot is taken, so a nullptr return
// leaves nothing to undo. The new peer stays in ACKNOWLEDGING_CONNECT until the remote
// acknowledges the verify command.
ENetPeer* HandleConnect(ENetHost* host, const ENetProtocol& command)
{
	uint32_t channelCount = ntohl(command.connect.channelCount);
	if (channelCount < ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT || channelCount > ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT)
	{
		return nullptr;
	}

	// Only peers in use can be duplicates: the walk never touches free slots.
	size_t duplicatePeers = 0;
	for (ENetListNode* node = ListBegin(host->activePeers); node != ListEnd(host->activePeers); node = node->next)
	{
		ENetPeer* other = PeerOfActiveLink(node);
		if (std::memcmp(other->address.host, host->receivedAddress.host, 16) == 0)
		{
			// Same address, port and connectID means a repeated request for a connection that
			// already has a slot, so it is dropped rather than given a second one. connectID is
			// only compared and echoed, so it is left in wire byte order throughout.
			if (other->address.port == host->receivedAddress.port && other->connectID == command.connect.connectID)
			{
				return nullptr;
			}
			// The port is ignored here: the count covers peers in use from the same address, which
			// is what host->duplicatePeers limits.
			++duplicatePeers;
		}
	}

	// The empty check also protects the freeSlots[freeSlotCount - 1] lookup below, which would
	// underflow at 0.
	if (host->freeSlotCount == 0 || duplicatePeers >= host->duplicatePeers)
	{
		return nullptr;
	}

	// The optional gate runs last, so it is asked only about requests that could otherwise be
	// accepted.
	if (host->connectGate && !host->connectGate(host, host->receivedAddress, ntohl(command.connect.data)))
	{
		return nullptr;
	}

	ENetPeer* peer = &host->peers[host->freeSlots[host->freeSlotCount - 1]];
	enet_host_take_slot(host, peer);

	// The request was checked against the protocol's range; this lowers it to what the host
	// allows. The reduced count goes back in the verify command so both ends agree on it.
	channelCount = std::min<uint32_t>(channelCount, static_cast<uint32_t>(host->channelLimit));
	peer->channels = static_cast<ENetChannel*>(enet_malloc(channelCount * sizeof(ENetChannel)));
	peer->channelCount = channelCount;
	peer->state = ENET_PEER_STATE_ACKNOWLEDGING_CONNECT;
	peer->connectID = command.connect.connectID;
	peer->address = host->receivedAddress;
	peer->outgoingPeerID = ntohs(command.connect.outgoingPeerID);
	peer->incomingBandwidth = ntohl(command.connect.incomingBandwidth);
	peer->outgoingBandwidth = ntohl(command.connect.outgoingBandwidth);
	peer->packetThrottleInterval = ntohl(command.connect.packetThrottleInterval);
	peer->packetThrottleAcceleration = ntohl(command.connect.packetThrottleAcceleration);
	peer->packetThrottleDeceleration = ntohl(command.connect.packetThrottleDeceleration);
	peer->eventData = ntohl(command.connect.data);

	// The names cross over: the remote's incoming session is our outgoing one. Each new id is
	// stored on the peer and also returned in the verify command. From then on, headers from the
	// remote must carry peer->incomingSessionID.
	uint8_t incomingSessionId =
	    NextSessionId(command.connect.incomingSessionID, peer->outgoingSessionID, peer->outgoingSessionID);
	peer->outgoingSessionID = incomingSessionId;
	uint8_t outgoingSessionId =
	    NextSessionId(command.connect.outgoingSessionID, peer->incomingSessionID, peer->incomingSessionID);
	peer->incomingSessionID = outgoingSessionId;

	for (size_t i = 0; i < channelCount; ++i)
	{
		// enet_malloc returns raw memory, so each channel is constructed in place, and its two
		// lists are set up before anything walks them.
		ENetChannel* channel = new (&peer->channels[i]) ENetChannel{};
		ListClear(channel->incomingReliableCommands);
		ListClear(channel->incomingUnreliableCommands);
	}

	peer->mtu = std::clamp<uint32_t>(ntohl(command.connect.mtu), ENET_PROTOCOL_MINIMUM_MTU, ENET_PROTOCOL_MAXIMUM_MTU);
	// This window limits what we send, hence our outgoing and the remote's incoming bandwidth. The
	// one computed next is for the opposite direction and is only announced, not stored on the
	// peer.
	peer->windowSize = WindowSizeFor(host->outgoingBandwidth, peer->incomingBandwidth);

	uint32_t windowSize = host->incomingBandwidth == 0 ? ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE
	                                                   : host->incomingBandwidth / ENET_PEER_WINDOW_SIZE_SCALE *
	                                                         ENET_PROTOCOL_MINIMUM_WINDOW_SIZE;
	// The remote's own offered window is an upper bound; the clamp then keeps the result inside
	// the protocol's range even if the offer was tiny or zero.
	windowSize = std::min(windowSize, ntohl(command.connect.windowSize));
	windowSize =
	    std::clamp<uint32_t>(windowSize, ENET_PROTOCOL_MINIMUM_WINDOW_SIZE, ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);

	ENetProtocol verify{};
	verify.header.command = ENET_PROTOCOL_COMMAND_VERIFY_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
	verify.header.channelID = 0xFF;
	// Tells the remote which slot it has here; it must put this id in the header of its later
	// datagrams so they find this peer.
	verify.verifyConnect.outgoingPeerID = htons(peer->incomingPeerID);
	verify.verifyConnect.incomingSessionID = incomingSessionId;
	verify.verifyConnect.outgoingSessionID = outgoingSessionId;
	verify.verifyConnect.mtu = htonl(peer->mtu);
	verify.verifyConnect.windowSize = htonl(windowSize);
	verify.verifyConnect.channelCount = htonl(channelCount);
	verify.verifyConnect.incomingBandwidth = htonl(host->incomingBandwidth);
	verify.verifyConnect.outgoingBandwidth = htonl(host->outgoingBandwidth);
	verify.verifyConnect.packetThrottleInterval = htonl(peer->packetThrottleInterval);
	verify.verifyConnect.packetThrottleAcceleration = htonl(peer->packetThrottleAcceleration);
	verify.verifyConnect.packetThrottleDeceleration = htonl(peer->packetThrottleDeceleration);
	verify.verifyConnect.connectID = peer->connectID;
	enet_peer_queue_outgoing_command(peer, verify, nullptr, 0, 0);
	return peer;
}

// Removes the acknowledged command; returns its command number, or NONE
// when no such command was sent.
uint8_t RemoveSentReliableCommand(ENetPeer* peer, uint16_t reliableSequenceNumber, uint8_t channelId)
{
	ENetOutgoingCommand* found = nullptr;
	bool wasSent = true;
	// Sequence numbers run per channel, so a match needs both the number and the channel.
	for (ENetListNode* node = ListBegin(peer->sentReliableCommands); node != ListEnd(peer->sentReliableCommands);
	     node = node->next)
	{
		auto* command = enet_outgoing_of(node);
		if (command->reliableSequenceNumber == reliableSequenceNumber &&
		    command->command.header.channelID == channelId)
		{
			found = command;
			break;
		}
	}

	if (!found)
	{
		// A command may be back in the outgoing queue awaiting a resend when the acknowledgement
		// of its earlier transmission arrives, so it is looked for here too. The search gives up
		// at the first command with no send attempts, which relies on resends standing ahead of
		// new commands.
		for (ENetListNode* node = ListBegin(peer->outgoingReliableCommands);
		     node != ListEnd(peer->outgoingReliableCommands); node = node->next)
		{
			auto* command = enet_outgoing_of(node);
			if (command->sendAttempts < 1)
			{
				return ENET_PROTOCOL_COMMAND_NONE;
			}
			if (command->reliableSequenceNumber == reliableSequenceNumber &&
			    command->command.header.channelID == channelId)
			{
				found = command;
				wasSent = false;
				break;
			}
		}
		if (!found)
		{
			return ENET_PROTOCOL_COMMAND_NONE;
		}
	}

	// Connection-level commands such as VERIFY_CONNECT use channel 0xFF, which must not index the
	// channel array.
	if (channelId < peer->channelCount)
	{
		ENetChannel* channel = &peer->channels[channelId];
		// Each window covers a run of sequence numbers and counts the commands outstanding in it.
		// With windows of 4096 numbers, sequence 5000 falls in window 1. When the count drops to
		// 0, the window's bit is cleared to mark it as free again.
		uint16_t window = reliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;
		if (channel->reliableWindows[window] > 0)
		{
			if (--channel->reliableWindows[window] == 0)
			{
				channel->usedReliableWindows &= ~(1u << window);
			}
		}
	}

	// Read now because the command is deleted before the function returns.
	uint8_t commandNumber = found->command.header.command & ENET_PROTOCOL_COMMAND_MASK;
	ListRemove(&found->outgoingCommandList);
	if (found->packet)
	{
		// Only a command found in the sent list still counts as in transit; one queued for resend
		// is taken off the waiting total alone.
		if (wasSent)
		{
			peer->reliableDataInTransit -= found->fragmentLength;
		}
		peer->reliableDataWaiting -= found->fragmentLength;
		ReleasePacket(found->packet, true);
	}
	DeleteOutgoingCommand(found);

	// The removed command may have been the oldest one sent, so the next timeout is worked out
	// again from the new front of the list.
	if (!ListEmpty(peer->sentReliableCommands))
	{
		auto* first = enet_outgoing_of(ListBegin(peer->sentReliableCommands));
		peer->nextTimeout = first->sentTime + first->roundTripTimeout;
	}
	return commandNumber;
}

// Turns an acknowledgement into a round-trip sample, retires the command it names, then advances
// the peer's state if that command was the one being waited for. Returning -1 drops the rest of
// the datagram.
int HandleAcknowledge(ENetHost* host, ENetEvent* event, ENetPeer* peer, const ENetProtocol& command)
{
	if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE)
	{
		return 0;
	}

	// The wire carries only the low 16 bits of the sent time; the high half is borrowed from the
	// service time and corrected if the low half wrapped in between. At service time 0x00020010 a
	// received 0xFFF0 becomes 0x0002FFF0, then 0x0001FFF0 after the subtraction, a round trip of
	// 32 ms.
	uint32_t receivedSentTime = ntohs(command.acknowledge.receivedSentTime) | (host->serviceTime & 0xFFFF0000);
	if ((receivedSentTime & 0x8000) > (host->serviceTime & 0x8000))
	{
		receivedSentTime -= 0x10000;
	}
	// A sent time later than now cannot be genuine, so the acknowledgement is ignored without
	// touching the command it names.
	if (TimeLess(host->serviceTime, receivedSentTime))
	{
		return 0;
	}

	uint32_t sample = std::max<uint32_t>(TimeDifference(host->serviceTime, receivedSentTime), 1);
	enet_peer_update_round_trip_time(peer, sample);

	peer->lastReceiveTime = std::max<uint32_t>(host->serviceTime, 1);
	peer->earliestTimeout = 0;

	// Must happen before the state switch: the DISCONNECT_LATER case tests whether the sent list
	// is empty, and this may remove its last entry.
	uint8_t commandNumber = RemoveSentReliableCommand(peer, ntohs(command.acknowledge.receivedReliableSequenceNumber),
	                                                  command.header.channelID);

	switch (peer->state)
	{
	case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
		if (commandNumber != ENET_PROTOCOL_COMMAND_VERIFY_CONNECT)
		{
			return -1;
		}
		NotifyConnect(host, peer, event);
		break;
	case ENET_PEER_STATE_DISCONNECTING:
		if (commandNumber != ENET_PROTOCOL_COMMAND_DISCONNECT)
		{
			return -1;
		}
		enet_protocol_notify_disconnect(host, peer, event);
		break;
	case ENET_PEER_STATE_DISCONNECT_LATER:
		// The deferred disconnect starts once nothing is queued and no reliable command awaits
		// acknowledgement, using the data stored when it was requested.
		if (ListEmpty(peer->outgoingReliableCommands) && ListEmpty(peer->outgoingUnreliableCommands) &&
		    ListEmpty(peer->sentReliableCommands))
		{
			enet_peer_disconnect(peer, peer->eventData);
		}
		break;
	default:
		break;
	}
	return 0;
}

// Picks the peer's next state from how far its connection had come. A repeated DISCONNECT in
// ACKNOWLEDGING_DISCONNECT changes nothing but still returns 0, so the caller acknowledges it
// again in case the first acknowledgement was lost.
int HandleDisconnect(ENetHost* host, ENetPeer* peer, const ENetProtocol& command)
{
	if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE ||
	    peer->state == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT)
	{
		return 0;
	}

	enet_peer_reset_queues(peer);

	if (peer->state == ENET_PEER_STATE_CONNECTION_SUCCEEDED || peer->state == ENET_PEER_STATE_DISCONNECTING ||
	    peer->state == ENET_PEER_STATE_CONNECTING)
	{
		enet_protocol_dispatch_state(host, peer, ENET_PEER_STATE_ZOMBIE);
	}
	else if (!IsConnected(peer))
	{
		if (peer->state == ENET_PEER_STATE_CONNECTION_PENDING)
		{
			host->recalculateBandwidthLimits = 1;
		}
		// A peer that was not yet reported as connected goes straight back to an unused slot, with
		// no disconnect to announce.
		enet_peer_reset(peer);
	}
	else if (command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)
	{
		// The slot must survive until the acknowledgement the remote asked for has gone out, so
		// the peer waits in this state rather than becoming a zombie now.
		enet_protocol_change_state(peer, ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT);
	}
	else
	{
		enet_protocol_dispatch_state(host, peer, ENET_PEER_STATE_ZOMBIE);
	}

	if (peer->state != ENET_PEER_STATE_DISCONNECTED)
	{
		peer->eventData = ntohl(command.disconnect.data);
	}
	return 0;
}

// The payload of a send command that follows it in the datagram; false when
// it runs past the end or exceeds the host's packet limit.
bool TakePayload(ENetHost* host, uint8_t*& cursor, const uint8_t* end, size_t length, const uint8_t*& payload)
{
	payload = cursor;
	// The length is compared with the bytes left instead of forming cursor + length, which could
	// point outside the buffer. The cursor moves only on success.
	if (length > host->maximumPacketSize || length > static_cast<size_t>(end - cursor))
	{
		return false;
	}
	cursor += length;
	return true;
}

// Guards each handler that carries data; the channel test must pass before peer->channels is
// indexed with an id read from the wire.
bool CanSendOn(const ENetPeer* peer, const ENetProtocol& command)
{
	return command.header.channelID < peer->channelCount && IsConnected(peer);
}

// A failure to queue returns -1, which ends the datagram before the acknowledgement step, so a
// reliable command that was not accepted is not confirmed to its sender.
int HandleSend(ENetPeer* peer, const ENetProtocol& command, uint8_t*& cursor, const uint8_t* end, uint16_t length,
               uint32_t flags)
{
	const uint8_t* payload;
	if (!CanSendOn(peer, command) || !TakePayload(peer->host, cursor, end, length, payload))
	{
		return -1;
	}
	ENetIncomingCommand* queued;
	return enet_peer_queue_incoming_command(peer, command, payload, length, flags, 0, &queued) ? 0 : -1;
}

// Unsequenced packets are delivered in any order but only once: a bitmap holds one bit per group
// within the current window, and incomingUnsequencedGroup is the window's first group.
int HandleSendUnsequenced(ENetPeer* peer, const ENetProtocol& command, uint8_t*& cursor, const uint8_t* end)
{
	const uint8_t* payload;
	uint16_t length = ntohs(command.sendUnsequenced.dataLength);
	if (!CanSendOn(peer, command) || !TakePayload(peer->host, cursor, end, length, payload))
	{
		return -1;
	}

	uint32_t group = ntohs(command.sendUnsequenced.unsequencedGroup);
	uint32_t index = group % ENET_PEER_UNSEQUENCED_WINDOW_SIZE;
	// A group below the window start is taken to have wrapped past 65535. With a window of 1024
	// groups and 32 free windows, start 64512 and group 5 give 65541, which is under 97280 and
	// accepted; masked back to 5, it moves the window to 0 and clears the bitmap.
	if (group < peer->incomingUnsequencedGroup)
	{
		group += 0x10000;
	}
	if (group >= uint32_t(peer->incomingUnsequencedGroup) +
	                 ENET_PEER_FREE_UNSEQUENCED_WINDOWS * ENET_PEER_UNSEQUENCED_WINDOW_SIZE)
	{
		// Too far ahead, or really an old group. It is dropped with 0 because the cursor is
		// already past its payload and the remaining commands can still be read.
		return 0;
	}
	group &= 0xFFFF;
	if (group - index != peer->incomingUnsequencedGroup)
	{
		peer->incomingUnsequencedGroup = static_cast<uint16_t>(group - index);
		std::memset(peer->unsequencedWindow, 0, sizeof(peer->unsequencedWindow));
	}
	else if (peer->unsequencedWindow[index / 32] & (1u << (index % 32)))
	{
		return 0;
	}

	ENetIncomingCommand* queued;
	if (!enet_peer_queue_incoming_command(peer, command, payload, length, ENET_PACKET_FLAG_UNSEQUENCED, 0, &queued))
	{
		return -1;
	}
	// Marked only after the packet is queued, so a failed attempt does not make a later copy look
	// like a duplicate.
	peer->unsequencedWindow[index / 32] |= 1u << (index % 32);
	return 0;
}

// Reassembles a packet from fragments that may arrive in any order. The first to arrive creates a
// record for the whole packet; the others find it by start sequence number and copy their bytes
// in, and the last one releases it to dispatch.
int HandleFragment(ENetPeer* peer, const ENetProtocol& command, uint8_t*& cursor, const uint8_t* end)
{
	ENetHost* host = peer->host;
	const uint8_t* payload;
	uint32_t fragmentLength = ntohs(command.sendFragment.dataLength);
	if (!CanSendOn(peer, command) || !TakePayload(host, cursor, end, fragmentLength, payload) || fragmentLength == 0)
	{
		return -1;
	}

	bool reliable = (command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT;
	ENetChannel* channel = &peer->channels[command.header.channelID];
	uint16_t startSequenceNumber = ntohs(command.sendFragment.startSequenceNumber);
	// Reliable fragments each have their own number in the header, so the packet is identified by
	// its start number. Unreliable ones are placed by the header's reliable number first and the
	// start number second.
	uint16_t reliableSequenceNumber = reliable ? startSequenceNumber : command.header.reliableSequenceNumber;

	// Fragments outside the receive window are skipped with 0, not -1, so they are still
	// acknowledged if they ask for it and the sender can stop repeating them.
	if (!InReceiveWindow(reliableSequenceNumber, channel->incomingReliableSequenceNumber))
	{
		return 0;
	}
	if (!reliable && reliableSequenceNumber == channel->incomingReliableSequenceNumber &&
	    startSequenceNumber <= channel->incomingUnreliableSequenceNumber)
	{
		return 0;
	}

	uint32_t fragmentNumber = ntohl(command.sendFragment.fragmentNumber);
	uint32_t fragmentCount = ntohl(command.sendFragment.fragmentCount);
	uint32_t fragmentOffset = ntohl(command.sendFragment.fragmentOffset);
	uint32_t totalLength = ntohl(command.sendFragment.totalLength);
	// These bounds protect the bitmap access and the copy below. A count of 0 fails because no
	// fragment number is below it, and each fragment must account for at least one byte.
	// fragmentOffset is tested before the subtraction, which therefore cannot wrap.
	if (fragmentCount > ENET_PROTOCOL_MAXIMUM_FRAGMENT_COUNT || fragmentNumber >= fragmentCount ||
	    totalLength > host->maximumPacketSize || totalLength < fragmentCount || fragmentOffset >= totalLength ||
	    fragmentLength > totalLength - fragmentOffset)
	{
		return -1;
	}

	// The command that started this packet, searched from the newest.
	ENetListNode& list = reliable ? channel->incomingReliableCommands : channel->incomingUnreliableCommands;
	ENetIncomingCommand* start = nullptr;
	for (ENetListNode* node = list.previous; node != ListEnd(list); node = node->previous)
	{
		auto* incoming = enet_record_of<ENetIncomingCommand>(node);
		// Handles sequence numbers that wrapped. With 65000 as the channel's current number, a
		// search for 65010 skips an entry numbered 3, since it is newer; a search for 3 stops at
		// an entry numbered 65010, since all before it are older.
		if (reliableSequenceNumber >= channel->incomingReliableSequenceNumber)
		{
			if (incoming->reliableSequenceNumber < channel->incomingReliableSequenceNumber)
			{
				continue;
			}
		}
		else if (incoming->reliableSequenceNumber >= channel->incomingReliableSequenceNumber)
		{
			break;
		}

		if (!reliable)
		{
			if (incoming->reliableSequenceNumber < reliableSequenceNumber)
			{
				break;
			}
			if (incoming->reliableSequenceNumber > reliableSequenceNumber)
			{
				continue;
			}
		}
		uint16_t sequence = reliable ? incoming->reliableSequenceNumber : incoming->unreliableSequenceNumber;
		if (sequence <= startSequenceNumber)
		{
			// The list is ordered, so a smaller number means that no record for this packet exists
			// yet.
			if (sequence < startSequenceNumber)
			{
				break;
			}
			// A record with the same start must agree on type, total size and fragment count;
			// otherwise the fragment would be written into a packet of another shape.
			if ((incoming->command.header.command & ENET_PROTOCOL_COMMAND_MASK) !=
			        (command.header.command & ENET_PROTOCOL_COMMAND_MASK) ||
			    totalLength != incoming->packet->dataLength || fragmentCount != incoming->fragmentCount)
			{
				return -1;
			}
			start = incoming;
			break;
		}
	}

	if (!start)
	{
		// Works on a copy so the record can be filed under the start number while the original
		// command keeps its own number, which the acknowledgement needs.
		ENetProtocol hostCommand = command;
		if (reliable)
		{
			hostCommand.header.reliableSequenceNumber = startSequenceNumber;
		}
		if (!enet_peer_queue_incoming_command(peer, hostCommand, nullptr, totalLength,
		                                      reliable ? ENET_PACKET_FLAG_RELIABLE
		                                               : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT,
		                                      fragmentCount, &start) ||
		    !start)
		{
			return -1;
		}
	}

	// The bit test makes a repeated fragment harmless: fragmentsRemaining drops once per fragment
	// number. Fragment 37 is bit 5 of word 1.
	if ((start->fragments[fragmentNumber / 32] & (1u << (fragmentNumber % 32))) == 0)
	{
		--start->fragmentsRemaining;
		start->fragments[fragmentNumber / 32] |= 1u << (fragmentNumber % 32);
		fragmentLength = std::min<uint32_t>(fragmentLength, static_cast<uint32_t>(start->packet->dataLength - fragmentOffset));
		std::memcpy(start->packet->data + fragmentOffset, payload, fragmentLength);
		if (start->fragmentsRemaining == 0)
		{
			if (reliable)
			{
				enet_peer_dispatch_incoming_reliable_commands(peer, channel);
			}
			else
			{
				enet_peer_dispatch_incoming_unreliable_commands(peer, channel);
			}
		}
	}
	return 0;
}

int HandleBandwidthLimit(ENetHost* host, ENetPeer* peer, const ENetProtocol& command)
{
	if (!IsConnected(peer))
	{
		return -1;
	}
	// bandwidthLimitedPeers counts peers with a nonzero incoming bandwidth, so the old value is
	// taken out before the new one is counted. Going from 0 to 5000 adds one, 5000 to 0 removes
	// one, and 5000 to 7000 leaves the total unchanged.
	if (peer->incomingBandwidth != 0)
	{
		--host->bandwidthLimitedPeers;
	}
	peer->incomingBandwidth = ntohl(command.bandwidthLimit.incomingBandwidth);
	peer->outgoingBandwidth = ntohl(command.bandwidthLimit.outgoingBandwidth);
	if (peer->incomingBandwidth != 0)
	{
		++host->bandwidthLimitedPeers;
	}
	peer->windowSize = WindowSizeFor(host->outgoingBandwidth, peer->incomingBandwidth);
	return 0;
}

// Replaces the throttle settings that came with the connect request.
int HandleThrottleConfigure(ENetPeer* peer, const ENetProtocol& command)
{
	if (!IsConnected(peer))
	{
		return -1;
	}
	peer->packetThrottleInterval = ntohl(command.throttleConfigure.packetThrottleInterval);
	peer->packetThrottleAcceleration = ntohl(command.throttleConfigure.packetThrottleAcceleration);
	peer->packetThrottleDeceleration = ntohl(command.throttleConfigure.packetThrottleDeceleration);
	return 0;
}
}

// Parses one datagram: the header selects the peer, then commands are applied in order until the
// data ends or one is refused. Malformed datagrams are dropped with 0, and commands applied before
// a bad one stay applied. Returns 1 when the event has been filled, so the caller must pass it in
// with type NONE.
int enet_protocol_handle_incoming_commands(ENetHost* host, ENetEvent* event)
{
	uint8_t* data = host->receivedData;
	const uint8_t* end = data + host->receivedDataLength;
	if (host->receivedDataLength < sizeof(uint16_t))
	{
		return 0;
	}

	// One 16-bit word packs flags, session id and peer id. The sent time follows only when its
	// flag is set, hence the two header sizes.
	uint16_t word = ntohs(*reinterpret_cast<uint16_t*>(data));
	uint8_t sessionId = (word & ENET_PROTOCOL_HEADER_SESSION_MASK) >> ENET_PROTOCOL_HEADER_SESSION_SHIFT;
	uint16_t flags = word & ENET_PROTOCOL_HEADER_FLAG_MASK;
	uint16_t peerId = word & ~(ENET_PROTOCOL_HEADER_FLAG_MASK | ENET_PROTOCOL_HEADER_SESSION_MASK);
	size_t headerSize = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : sizeof(uint16_t);
	if (host->receivedDataLength < headerSize || (flags & ENET_PROTOCOL_HEADER_FLAG_COMPRESSED))
	{
		return 0;
	}

	ENetPeer* peer = nullptr;
	// The maximum id stands for a sender that has no slot yet; peer then stays null and only
	// CONNECT is accepted.
	if (peerId != ENET_PROTOCOL_MAXIMUM_PEER_ID)
	{
		if (peerId >= host->peerCount)
		{
			return 0;
		}
		peer = &host->peers[peerId];
		// The datagram must come from the endpoint the slot belongs to and carry its current
		// session id. The session test is skipped while the remote's own peer id is still unknown.
		if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE ||
		    !enet_address_equal_endpoint(peer->address, host->receivedAddress) ||
		    (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID && sessionId != peer->incomingSessionID))
		{
			return 0;
		}
		std::memcpy(peer->address.host, host->receivedAddress.host, 16);
		peer->address.port = host->receivedAddress.port;
		peer->incomingDataTotal += static_cast<uint32_t>(host->receivedDataLength);
		// What the datagram carries may open the way for what the peer
		// sends next (Schedule.cpp).
		enet_peer_mark_ready(peer);
	}

	uint16_t sentTime = (flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
	                        ? ntohs(reinterpret_cast<ENetProtocolHeader*>(data)->sentTime)
	                        : 0;

	uint8_t* cursor = data + headerSize;
	while (cursor < end)
	{
		if (static_cast<size_t>(end - cursor) < sizeof(ENetProtocolCommandHeader))
		{
			break;
		}
		auto* command = reinterpret_cast<ENetProtocol*>(cursor);
		uint8_t number = command->header.command & ENET_PROTOCOL_COMMAND_MASK;
		if (number >= ENET_PROTOCOL_COMMAND_COUNT)
		{
			break;
		}
		size_t commandSize = kCommandSizes[number];
		// The full fixed part must be present before a handler reads its fields. A size of 0 marks
		// a command number that is not accepted.
		if (commandSize == 0 || static_cast<size_t>(end - cursor) < commandSize)
		{
			break;
		}
		// The cursor now stands at any payload; handlers that carry data take it by reference and
		// move it past their bytes.
		cursor += commandSize;
		if (!peer && number != ENET_PROTOCOL_COMMAND_CONNECT)
		{
			break;
		}

		// Converted in place once, so handlers and the acknowledgement read this field in host
		// order. The other fields stay in network order until a handler converts them.
		command->header.reliableSequenceNumber = ntohs(command->header.reliableSequenceNumber);

		int result = 0;
		switch (number)
		{
		case ENET_PROTOCOL_COMMAND_ACKNOWLEDGE:
			result = HandleAcknowledge(host, event, peer, *command);
			break;
		case ENET_PROTOCOL_COMMAND_CONNECT:
			if (peer)
			{
				result = -1;
				break;
			}
			// The new peer takes over for the rest of the datagram, so commands after the CONNECT
			// are applied to it.
			peer = HandleConnect(host, *command);
			result = peer ? 0 : -1;
			break;
		case ENET_PROTOCOL_COMMAND_DISCONNECT:
			result = HandleDisconnect(host, peer, *command);
			break;
		case ENET_PROTOCOL_COMMAND_PING:
			// A ping has no effect of its own; its use lies in the acknowledgement it triggers
			// below.
			result = IsConnected(peer) ? 0 : -1;
			break;
		case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
			result = HandleSend(peer, *command, cursor, end, ntohs(command->sendReliable.dataLength),
			                    ENET_PACKET_FLAG_RELIABLE);
			break;
		case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
			result = HandleSend(peer, *command, cursor, end, ntohs(command->sendUnreliable.dataLength), 0);
			break;
		case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
			result = HandleSendUnsequenced(peer, *command, cursor, end);
			break;
		case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
		case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
			result = HandleFragment(peer, *command, cursor, end);
			break;
		case ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT:
			result = HandleBandwidthLimit(host, peer, *command);
			break;
		case ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE:
			result = HandleThrottleConfigure(peer, *command);
			break;
		default:
			result = -1;
			break;
		}
		if (result != 0)
		{
			break;
		}

		if (peer && (command->header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
		{
			// An acknowledgement echoes the sender's timestamp, so without one in the header none
			// can be built and parsing stops.
			if (!(flags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME))
			{
				break;
			}
			// The state is read after the handler ran, since it may have changed it. A fresh
			// CONNECT leaves the peer in ACKNOWLEDGING_CONNECT and gets no acknowledgement because
			// VERIFY_CONNECT is the reply; a peer on its way out has only its DISCONNECT
			// confirmed.
			switch (peer->state)
			{
			case ENET_PEER_STATE_DISCONNECTING:
			case ENET_PEER_STATE_ACKNOWLEDGING_CONNECT:
			case ENET_PEER_STATE_DISCONNECTED:
			case ENET_PEER_STATE_ZOMBIE:
				break;
			case ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT:
				if (number == ENET_PROTOCOL_COMMAND_DISCONNECT)
				{
					enet_peer_queue_acknowledgement(peer, *command, sentTime);
				}
				break;
			default:
				enet_peer_queue_acknowledgement(peer, *command, sentTime);
				break;
			}
		}
	}

	return event && event->type != ENET_EVENT_TYPE_NONE ? 1 : 0;
}

// Drains the socket until it is empty, an event is ready or the time budget is spent. Returns 1
// with an event, 0 when there is nothing more to do now, and -1 on a socket or intercept failure.
int enet_protocol_receive_incoming_commands(ENetHost* host, ENetEvent* event)
{
	// The service time is not refreshed here: every datagram of the step is
	// handled at the time the service began.
	uint32_t start = enet_time_get();
	for (;;)
	{
		// The clock is read once per batch rather than per datagram, so the budget can be overrun
		// by up to one batch.
		for (uint32_t count = 0; count < ENET_HOST_RECEIVE_BATCH; ++count)
		{
			ENetBuffer buffer{host->packetData, sizeof(host->packetData)};
			int length = enet_socket_receive(host->socket, &host->receivedAddress, &buffer, 1);
			if (length < 0)
			{
				return -1;
			}
			if (length == 0)
			{
				return 0;
			}

			host->receivedData = host->packetData;
			host->receivedDataLength = static_cast<size_t>(length);
			host->totalReceivedData += static_cast<uint32_t>(length);
			++host->totalReceivedPackets;

			// The intercept hook sees each datagram first, even oversized ones. 1 means it
			// consumed the datagram, and reading goes on unless it also filled the event; -1
			// aborts; any other value passes the datagram on to the protocol.
			if (host->intercept)
			{
				switch (host->intercept(host, event))
				{
				case 1:
					if (event && event->type != ENET_EVENT_TYPE_NONE)
					{
						return 1;
					}
					continue;
				case -1:
					return -1;
				default:
					break;
				}
			}

			// No peer sends ENet datagrams past the protocol's MTU.
			if (host->receivedDataLength > ENET_PROTOCOL_MAXIMUM_MTU)
			{
				enet_socket_count_oversize();
				continue;
			}

			switch (enet_protocol_handle_incoming_commands(host, event))
			{
			case 1:
				// Stops at the first event, since there is room for only one; datagrams still in
				// the socket wait for the next call.
				return 1;
			case -1:
				return -1;
			default:
				break;
			}
		}
		// Unsigned subtraction keeps the elapsed time right when the clock wraps. Leaving here
		// stops a steady stream of datagrams from holding the service loop indefinitely.
		if (enet_time_get() - start >= ENET_HOST_RECEIVE_BUDGET_MS)
		{
			return 0;
		}
	}
}
}
