// A peer's queues: what it sends (reliable commands wait for their
// acknowledgement, unreliable ones leave once), what it receives (held in
// sequence order per channel until it can be dispatched) and its timing.

#include "Internal.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace ky::enet
{
namespace
{
// Each command holds its own reference on its packet, so a packet split into several fragments
// survives until its last fragment here is released. It is released as not sent, whatever list the
// command came from.
void FreeOutgoingList(ENetListNode& list)
{
	while (!ListEmpty(list))
	{
		auto* command = enet_record_of<ENetOutgoingCommand>(ListRemove(ListBegin(list)));
		if (command->packet)
		{
			ReleasePacket(command->packet, false);
		}
		DeleteOutgoingCommand(command);
	}
}

// Gives back the three things an incoming record owns: its reference on the packet, its fragment
// map and the record itself. The caller must have unlinked the record first, because nothing here
// touches the list.
void FreeIncomingCommand(ENetIncomingCommand* command)
{
	if (command->packet)
	{
		ReleasePacket(command->packet, false);
	}
	enet_free(command->fragments);
	DeleteIncomingCommand(command);
}

// Frees [begin, end) of an incoming list.
void FreeIncomingRange(ENetListNode* begin, ENetListNode* end)
{
	// `end` itself stays linked, so passing the list head as `end` empties the list, and an empty
	// list gives an empty range.
	while (begin != end)
	{
		// The successor is read before the removal, because ListRemove makes the node point at
		// itself and the record is then deleted.
		ENetListNode* next = begin->next;
		FreeIncomingCommand(enet_record_of<ENetIncomingCommand>(ListRemove(begin)));
		begin = next;
	}
}

void FreeIncomingList(ENetListNode& list)
{
	FreeIncomingRange(ListBegin(list), ListEnd(list));
}

// The flag mirrors whether dispatchList is linked into the host's dispatchQueue. Testing it first
// keeps a peer from being inserted twice, which would corrupt the queue, and the peer keeps its
// place in line when more commands arrive.
void MarkForDispatch(ENetPeer* peer)
{
	if (!(peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH))
	{
		ListInsert(ListEnd(peer->host->dispatchQueue), &peer->dispatchList);
		peer->flags |= ENET_PEER_FLAG_NEEDS_DISPATCH;
	}
}

void QueueControlCommand(ENetPeer* peer, uint8_t command, const ENetProtocol& body)
{
	ENetProtocol message = body;
	message.header.command = command;
	// Channel 0xFF makes enet_peer_setup_outgoing_command number the command from the peer's own
	// sequence, so control commands can be queued even when the peer has no channels, as after
	// enet_peer_reset_queues.
	message.header.channelID = 0xFF;
	enet_peer_queue_outgoing_command(peer, message, nullptr, 0, 0);
}
}

// Must run before the peer's state is changed, because the old state decides whether the peer is
// already counted. A peer in DISCONNECT_LATER still counts as connected, so a move between that
// state and CONNECTED leaves the counters alone.
void enet_peer_on_connect(ENetPeer* peer)
{
	if (peer->state != ENET_PEER_STATE_CONNECTED && peer->state != ENET_PEER_STATE_DISCONNECT_LATER)
	{
		if (peer->incomingBandwidth != 0)
		{
			++peer->host->bandwidthLimitedPeers;
		}
		++peer->host->connectedPeers;
	}
}

// The counterpart of enet_peer_on_connect, with the same order: call it while the old state and
// incomingBandwidth are still in place. If the bandwidth were zeroed first, bandwidthLimitedPeers
// would stay one too high.
void enet_peer_on_disconnect(ENetPeer* peer)
{
	if (peer->state == ENET_PEER_STATE_CONNECTED || peer->state == ENET_PEER_STATE_DISCONNECT_LATER)
	{
		if (peer->incomingBandwidth != 0)
		{
			--peer->host->bandwidthLimitedPeers;
		}
		--peer->host->connectedPeers;
	}
}

// Leaves the peer without channels, so anything queued afterwards must use channel 0xFF until
// channels are allocated again. A second call finds empty lists and a channelCount of zero and
// does nothing harmful.
void enet_peer_reset_queues(ENetPeer* peer)
{
	if (peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH)
	{
		ListRemove(&peer->dispatchList);
		peer->flags &= ~ENET_PEER_FLAG_NEEDS_DISPATCH;
	}

	while (!ListEmpty(peer->acknowledgements))
	{
		DeleteAcknowledgement(enet_record_of<ENetAcknowledgement>(ListRemove(ListBegin(peer->acknowledgements))));
	}

	FreeOutgoingList(peer->sentReliableCommands);
	FreeOutgoingList(peer->sentUnreliableCommands);
	FreeOutgoingList(peer->outgoingReliableCommands);
	FreeOutgoingList(peer->outgoingUnreliableCommands);
	// This counter grows with the payload of queued reliable commands, and those have just been
	// freed, so it starts again from zero.
	peer->reliableDataWaiting = 0;
	FreeIncomingList(peer->dispatchedCommands);

	// The heads of the incoming lists live inside the channel array, so the lists are emptied
	// before the array is freed.
	for (size_t i = 0; i < peer->channelCount; ++i)
	{
		FreeIncomingList(peer->channels[i].incomingReliableCommands);
		FreeIncomingList(peer->channels[i].incomingUnreliableCommands);
	}
	enet_free(peer->channels);
	peer->channels = nullptr;
	peer->channelCount = 0;
}

void enet_peer_reset(ENetPeer* peer)
{
	// Comes first because it reads the state and incomingBandwidth, both of which are overwritten
	// below.
	enet_peer_on_disconnect(peer);
	// A peer already disconnected has its slot back among the free ones, so resetting it again
	// must not release the slot twice.
	if (peer->state != ENET_PEER_STATE_DISCONNECTED)
	{
		enet_host_release_slot(peer->host, peer);
	}
	enet_peer_unschedule(peer);

	peer->outgoingPeerID = ENET_PROTOCOL_MAXIMUM_PEER_ID;
	peer->connectID = 0;
	peer->state = ENET_PEER_STATE_DISCONNECTED;
	peer->incomingBandwidth = 0;
	peer->outgoingBandwidth = 0;
	peer->incomingBandwidthThrottleEpoch = 0;
	peer->outgoingBandwidthThrottleEpoch = 0;
	peer->incomingDataTotal = 0;
	peer->outgoingDataTotal = 0;
	peer->lastSendTime = 0;
	peer->lastReceiveTime = 0;
	peer->nextTimeout = 0;
	peer->earliestTimeout = 0;
	peer->packetLossEpoch = 0;
	peer->packetsSent = 0;
	peer->packetsLost = 0;
	peer->packetLoss = 0;
	peer->packetLossVariance = 0;
	peer->packetThrottle = ENET_PEER_DEFAULT_PACKET_THROTTLE;
	peer->packetThrottleLimit = ENET_PEER_PACKET_THROTTLE_SCALE;
	peer->packetThrottleCounter = 0;
	// Zero marks that no throttle interval has begun, so the next round-trip sample starts one at
	// once. Likewise lastReceiveTime at zero makes enet_peer_update_round_trip_time take its next
	// sample as the first.
	peer->packetThrottleEpoch = 0;
	peer->packetThrottleAcceleration = ENET_PEER_PACKET_THROTTLE_ACCELERATION;
	peer->packetThrottleDeceleration = ENET_PEER_PACKET_THROTTLE_DECELERATION;
	peer->packetThrottleInterval = ENET_PEER_PACKET_THROTTLE_INTERVAL;
	peer->pingInterval = ENET_PEER_PING_INTERVAL;
	peer->timeoutLimit = ENET_PEER_TIMEOUT_LIMIT;
	peer->timeoutMinimum = ENET_PEER_TIMEOUT_MINIMUM;
	peer->timeoutMaximum = ENET_PEER_TIMEOUT_MAXIMUM;
	peer->lastRoundTripTime = ENET_PEER_DEFAULT_ROUND_TRIP_TIME;
	peer->lowestRoundTripTime = ENET_PEER_DEFAULT_ROUND_TRIP_TIME;
	peer->lastRoundTripTimeVariance = 0;
	peer->highestRoundTripTimeVariance = 0;
	peer->roundTripTime = ENET_PEER_DEFAULT_ROUND_TRIP_TIME;
	peer->roundTripTimeVariance = 0;
	peer->roundTripTimeRemainder = 0;
	peer->roundTripTimeVarianceRemainder = 0;
	peer->mtu = peer->host->mtu;
	peer->reliableDataInTransit = 0;
	peer->outgoingReliableSequenceNumber = 0;
	peer->windowSize = ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE;
	peer->incomingUnsequencedGroup = 0;
	peer->outgoingUnsequencedGroup = 0;
	peer->queuedCommands = 0;
	peer->eventData = 0;
	peer->totalWaitingData = 0;
	std::memset(peer->unsequencedWindow, 0, sizeof(peer->unsequencedWindow));

	enet_peer_reset_queues(peer);
}

// Numbers a command, fixes its place in the send order and puts it on the reliable or unreliable
// list. The caller sets the command byte, channel, fragment offset and length beforehand, since
// the numbering and the byte counts depend on them. Except for channel 0xFF, the channel must
// exist on the peer.
void enet_peer_setup_outgoing_command(ENetPeer* peer, ENetOutgoingCommand* command)
{
	uint8_t channelId = command->command.header.channelID;
	peer->outgoingDataTotal += enet_protocol_command_size(command->command.header.command) + command->fragmentLength;
	// Just reliable commands that carry a packet count as waiting data; pings and other control
	// commands have no payload to add.
	if (command->packet && (command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
	{
		peer->reliableDataWaiting += command->fragmentLength;
	}

	if (channelId == 0xFF)
	{
		++peer->outgoingReliableSequenceNumber;
		command->reliableSequenceNumber = peer->outgoingReliableSequenceNumber;
		command->unreliableSequenceNumber = 0;
	}
	else
	{
		ENetChannel* channel = &peer->channels[channelId];
		if (command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)
		{
			++channel->outgoingReliableSequenceNumber;
			// Unreliable numbers count from the latest reliable command, so each reliable one
			// restarts them. With reliable number 7 just sent, the next unreliable commands are
			// (7, 1), (7, 2), and after reliable 8 comes (8, 1). The receiver restarts its own
			// count when it dispatches the reliable command.
			channel->outgoingUnreliableSequenceNumber = 0;
			command->reliableSequenceNumber = channel->outgoingReliableSequenceNumber;
			command->unreliableSequenceNumber = 0;
		}
		else if (command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED)
		{
			++peer->outgoingUnsequencedGroup;
			command->reliableSequenceNumber = 0;
			command->unreliableSequenceNumber = 0;
		}
		else
		{
			// The fragments of one unreliable packet share a single number: the one at offset 0
			// advances it and the later ones reuse it. They must therefore be set up in offset
			// order with nothing else from the channel in between.
			if (command->fragmentOffset == 0)
			{
				++channel->outgoingUnreliableSequenceNumber;
			}
			command->reliableSequenceNumber = channel->outgoingReliableSequenceNumber;
			command->unreliableSequenceNumber = channel->outgoingUnreliableSequenceNumber;
		}
	}

	// Reliable and unreliable commands go to separate lists, so this running count is what still
	// tells in which order they were queued.
	command->queuedOrder = peer->queuedCommands++;
	command->sendAttempts = 0;
	command->sentTime = 0;
	command->roundTripTimeout = 0;
	command->roundTripTimeoutLimit = 0;
	command->command.header.reliableSequenceNumber = htons(command->reliableSequenceNumber);

	// The unreliable and unsequenced commands repeat their number in the body, and it is known
	// only now. Fragments need nothing here, because enet_peer_send has already written their
	// start number.
	switch (command->command.header.command & ENET_PROTOCOL_COMMAND_MASK)
	{
	case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
		command->command.sendUnreliable.unreliableSequenceNumber = htons(command->unreliableSequenceNumber);
		break;
	case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
		command->command.sendUnsequenced.unsequencedGroup = htons(peer->outgoingUnsequencedGroup);
		break;
	default:
		break;
	}

	if (command->command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE)
	{
		ListInsert(ListEnd(peer->outgoingReliableCommands), &command->outgoingCommandList);
	}
	else
	{
		ListInsert(ListEnd(peer->outgoingUnreliableCommands), &command->outgoingCommandList);
	}
	enet_peer_mark_ready(peer);
}

// Takes one reference on the packet for the command, which FreeOutgoingList drops if the command
// is discarded. A null packet is valid and is how control commands are queued.
ENetOutgoingCommand* enet_peer_queue_outgoing_command(ENetPeer* peer, const ENetProtocol& command, ENetPacket* packet,
                                                      uint32_t offset, uint16_t length)
{
	ENetOutgoingCommand* outgoing = NewOutgoingCommand();
	outgoing->command = command;
	outgoing->fragmentOffset = offset;
	outgoing->fragmentLength = length;
	outgoing->packet = packet;
	if (packet)
	{
		++packet->referenceCount;
	}
	enet_peer_setup_outgoing_command(peer, outgoing);
	return outgoing;
}

// Returns 0 once the packet is queued and -1 when it is refused. On refusal no reference has been
// taken, so the packet remains the caller's to destroy. A peer in DISCONNECT_LATER is refused too,
// which lets its queues run dry.
int enet_peer_send(ENetPeer* peer, uint8_t channelID, ENetPacket* packet)
{
	if (peer->state != ENET_PEER_STATE_CONNECTED || channelID >= peer->channelCount ||
	    packet->dataLength > peer->host->maximumPacketSize)
	{
		return -1;
	}

	ENetChannel* channel = &peer->channels[channelID];
	// The room left in a datagram of the peer's MTU after the protocol header and one fragment
	// header. It is also the largest payload sent whole, although an unfragmented command may have
	// a smaller header.
	size_t fragmentLength = peer->mtu - sizeof(ENetProtocolHeader) - sizeof(ENetProtocolSendFragment);

	if (packet->dataLength > fragmentLength)
	{
		// Division rounded up: with 1000 bytes per fragment, a 2500-byte packet gives (2500 + 999)
		// / 1000 = 3 fragments of 1000, 1000 and 500 bytes.
		size_t fragmentCount = (packet->dataLength + fragmentLength - 1) / fragmentLength;
		if (fragmentCount > ENET_PROTOCOL_MAXIMUM_FRAGMENT_COUNT)
		{
			return -1;
		}

		// A packet too large for one datagram goes out in reliable fragments unless it asks for
		// unreliable ones and is not also flagged reliable. So an oversized packet with no flags
		// is sent reliably.
		uint8_t commandNumber;
		uint16_t startSequenceNumber;
		if ((packet->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT)) ==
		        ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT &&
		    channel->outgoingUnreliableSequenceNumber < 0xFFFF)
		{
			commandNumber = ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT;
			startSequenceNumber = htons(channel->outgoingUnreliableSequenceNumber + 1);
		}
		else
		{
			commandNumber = ENET_PROTOCOL_COMMAND_SEND_FRAGMENT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
			// The number the first fragment will get when it is set up below. Reliable fragments
			// each take a number of their own: if the channel stands at 10, three fragments become
			// 11, 12 and 13, and all three carry 11 as their start.
			startSequenceNumber = htons(channel->outgoingReliableSequenceNumber + 1);
		}

		// Every fragment is queued only once all exist, so the packet is
		// never half sent.
		ENetListNode fragments;
		size_t fragmentNumber = 0;
		for (size_t offset = 0; offset < packet->dataLength; offset += fragmentLength, ++fragmentNumber)
		{
			size_t length = std::min(fragmentLength, packet->dataLength - offset);
			ENetOutgoingCommand* fragment = NewOutgoingCommand();
			fragment->fragmentOffset = static_cast<uint32_t>(offset);
			fragment->fragmentLength = static_cast<uint16_t>(length);
			fragment->packet = packet;
			fragment->command.header.command = commandNumber;
			fragment->command.header.channelID = channelID;
			fragment->command.sendFragment.startSequenceNumber = startSequenceNumber;
			fragment->command.sendFragment.dataLength = htons(static_cast<uint16_t>(length));
			fragment->command.sendFragment.fragmentCount = htonl(static_cast<uint32_t>(fragmentCount));
			fragment->command.sendFragment.fragmentNumber = htonl(static_cast<uint32_t>(fragmentNumber));
			fragment->command.sendFragment.totalLength = htonl(static_cast<uint32_t>(packet->dataLength));
			fragment->command.sendFragment.fragmentOffset = htonl(static_cast<uint32_t>(offset));
			ListInsert(ListEnd(fragments), &fragment->outgoingCommandList);
		}

		// These commands bypass enet_peer_queue_outgoing_command, so the reference each one holds
		// is added here, in one step for all fragments.
		packet->referenceCount += fragmentNumber;
		while (!ListEmpty(fragments))
		{
			// The node must leave the temporary list first, because setup links the same node into
			// the peer's outgoing list.
			enet_peer_setup_outgoing_command(
			    peer, enet_record_of<ENetOutgoingCommand>(ListRemove(ListBegin(fragments))));
		}
		return 0;
	}

	ENetProtocol command{};
	command.header.channelID = channelID;
	uint16_t length = htons(static_cast<uint16_t>(packet->dataLength));
	if ((packet->flags & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED)) == ENET_PACKET_FLAG_UNSEQUENCED)
	{
		// Chosen only without the reliable flag; a packet flagged both reliable and unsequenced is
		// sent as reliable.
		command.header.command = ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED | ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED;
		command.sendUnsequenced.dataLength = length;
	}
	else if ((packet->flags & ENET_PACKET_FLAG_RELIABLE) || channel->outgoingUnreliableSequenceNumber >= 0xFFFF)
	{
		// An unflagged packet also becomes reliable when the channel's unreliable number has
		// reached 0xFFFF. One more unreliable command would wrap to 0, which the receiver would
		// discard as old; a reliable one resets the count instead.
		command.header.command = ENET_PROTOCOL_COMMAND_SEND_RELIABLE | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
		command.sendReliable.dataLength = length;
	}
	else
	{
		command.header.command = ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE;
		command.sendUnreliable.dataLength = length;
	}
	enet_peer_queue_outgoing_command(peer, command, packet, 0, static_cast<uint16_t>(packet->dataLength));
	return 0;
}

// Hands the oldest dispatched packet to the caller, or null when none waits. The caller then owns
// the packet and has to destroy it.
ENetPacket* enet_peer_receive(ENetPeer* peer, uint8_t* channelID)
{
	if (ListEmpty(peer->dispatchedCommands))
	{
		return nullptr;
	}
	auto* incoming = enet_record_of<ENetIncomingCommand>(ListRemove(ListBegin(peer->dispatchedCommands)));
	if (channelID)
	{
		*channelID = incoming->command.header.channelID;
	}
	ENetPacket* packet = incoming->packet;
	// The record's reference is taken off by hand rather than through ReleasePacket, which would
	// destroy the packet when the count reaches zero, just as it is being returned.
	--packet->referenceCount;
	enet_free(incoming->fragments);
	DeleteIncomingCommand(incoming);
	peer->totalWaitingData -= packet->dataLength;
	return packet;
}

void enet_peer_ping(ENetPeer* peer)
{
	if (peer->state != ENET_PEER_STATE_CONNECTED)
	{
		return;
	}
	QueueControlCommand(peer, ENET_PROTOCOL_COMMAND_PING | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE, {});
}

// A connected peer gets a reliable DISCONNECT and stays in DISCONNECTING; one still in the middle
// of connecting gets an unacknowledged notice and is reset at once. Peers already leaving or gone
// are left as they are, so repeated calls queue nothing more.
void enet_peer_disconnect(ENetPeer* peer, uint32_t data)
{
	if (peer->state == ENET_PEER_STATE_DISCONNECTING || peer->state == ENET_PEER_STATE_DISCONNECTED ||
	    peer->state == ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT || peer->state == ENET_PEER_STATE_ZOMBIE)
	{
		return;
	}

	// Whatever was queued is dropped, so that the disconnect command is the only one left to send.
	// Use enet_peer_disconnect_later to let the queues empty first.
	enet_peer_reset_queues(peer);

	bool connected = peer->state == ENET_PEER_STATE_CONNECTED || peer->state == ENET_PEER_STATE_DISCONNECT_LATER;
	ENetProtocol command{};
	command.disconnect.data = htonl(data);
	QueueControlCommand(peer,
	                    ENET_PROTOCOL_COMMAND_DISCONNECT | (connected ? ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE
	                                                                  : ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED),
	                    command);

	if (connected)
	{
		// The counters are adjusted before the state changes, because enet_peer_on_disconnect
		// skips a peer that is no longer in a connected state.
		enet_peer_on_disconnect(peer);
		peer->state = ENET_PEER_STATE_DISCONNECTING;
	}
	else
	{
		// The flush has to precede the reset, which frees the command just queued and with it the
		// notice.
		enet_host_flush(peer->host);
		enet_peer_reset(peer);
	}
}

void enet_peer_disconnect_later(ENetPeer* peer, uint32_t data)
{
	// Waiting makes sense only while something is unsent or unacknowledged. Sent unreliable
	// commands are not considered, since no acknowledgement will come for them. With nothing
	// outstanding, or on a peer not connected, the disconnect happens immediately.
	if ((peer->state == ENET_PEER_STATE_CONNECTED || peer->state == ENET_PEER_STATE_DISCONNECT_LATER) &&
	    !(ListEmpty(peer->outgoingReliableCommands) && ListEmpty(peer->outgoingUnreliableCommands) &&
	      ListEmpty(peer->sentReliableCommands)))
	{
		peer->state = ENET_PEER_STATE_DISCONNECT_LATER;
		peer->eventData = data;
	}
	else
	{
		enet_peer_disconnect(peer, data);
	}
}

// Applies the settings to this side at once and queues them for the other side in network byte
// order.
void enet_peer_throttle_configure(ENetPeer* peer, uint32_t interval, uint32_t acceleration, uint32_t deceleration)
{
	peer->packetThrottleInterval = interval;
	peer->packetThrottleAcceleration = acceleration;
	peer->packetThrottleDeceleration = deceleration;

	ENetProtocol command{};
	command.throttleConfigure.packetThrottleInterval = htonl(interval);
	command.throttleConfigure.packetThrottleAcceleration = htonl(acceleration);
	command.throttleConfigure.packetThrottleDeceleration = htonl(deceleration);
	QueueControlCommand(peer, ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE,
	                    command);
}

// A zero for any argument restores that argument's default instead of setting a timeout of zero.
void enet_peer_timeout(ENetPeer* peer, uint32_t timeoutLimit, uint32_t timeoutMinimum, uint32_t timeoutMaximum)
{
	peer->timeoutLimit = timeoutLimit ? timeoutLimit : ENET_PEER_TIMEOUT_LIMIT;
	peer->timeoutMinimum = timeoutMinimum ? timeoutMinimum : ENET_PEER_TIMEOUT_MINIMUM;
	peer->timeoutMaximum = timeoutMaximum ? timeoutMaximum : ENET_PEER_TIMEOUT_MAXIMUM;
}

// The smoothed round trip plus four times its variance, but never below the minimum: 100 ms with a
// variance of 10 gives 140 ms, if the minimum is lower than that.
uint32_t enet_peer_retransmission_timeout(const ENetPeer* peer)
{
	return std::max<uint32_t>(peer->roundTripTime + 4 * peer->roundTripTimeVariance,
	                          ENET_PEER_MINIMUM_RETRANSMISSION_TIMEOUT);
}

// First compares the sample with the previous interval's figures to move the throttle, then
// smooths it into the estimates, and last rolls the interval over when it has run out. The caller
// must not set lastReceiveTime before the very first sample, because zero there is what marks it
// as first.
void enet_peer_update_round_trip_time(ENetPeer* peer, uint32_t sample)
{
	const uint32_t roundTripTime = peer->roundTripTime;
	const uint32_t roundTripTimeVariance = peer->roundTripTimeVariance;
	if (peer->lastReceiveTime > 0)
	{
		// When the variance is as large as the round trip itself, as on a very fast link,
		// comparing samples says nothing about congestion, so the throttle is opened to its limit.
		if (peer->lastRoundTripTime <= peer->lastRoundTripTimeVariance)
		{
			peer->packetThrottle = peer->packetThrottleLimit;
		}
		else if (sample <= peer->lastRoundTripTime)
		{
			// With a previous round trip of 100 and variance of 10, a sample up to 100 raises the
			// throttle, 101 to 119 leaves it alone, and 120 or more lowers it.
			peer->packetThrottle =
			    std::min(peer->packetThrottle + peer->packetThrottleAcceleration, peer->packetThrottleLimit);
		}
		else if (sample < peer->lastRoundTripTime + 2 * peer->lastRoundTripTimeVariance)
		{
		}
		else
		{
			// The comparison guards the unsigned subtraction, which would otherwise wrap to a huge
			// throttle.
			peer->packetThrottle = peer->packetThrottle > peer->packetThrottleDeceleration
			                           ? peer->packetThrottle - peer->packetThrottleDeceleration
			                           : 0;
		}

		// In 1/256 ms, so that slow drifts are not lost to truncation.
		int64_t r = int64_t(peer->roundTripTime) * 256 + peer->roundTripTimeRemainder;
		int64_t v = int64_t(peer->roundTripTimeVariance) * 256 + peer->roundTripTimeVarianceRemainder;
		int64_t s = int64_t(sample) * 256;
		// The new variance is a quarter of the deviation plus three quarters of the old value, and
		// the deviation is taken from the old round trip, before it is updated. From 100 and 10, a
		// sample of 140 gives (40 + 30) / 4 = 17.5, stored as 17 with remainder 128.
		int64_t variance = ((s > r ? s - r : r - s) + 3 * v) / 4;
		// Seven parts old to one part new. From 100, a sample of 101 gives 100.125, stored as 100
		// with remainder 32; in whole milliseconds it would truncate back to 100 each time and
		// never climb.
		int64_t roundTrip = (7 * r + s) / 8;
		peer->roundTripTimeVariance = static_cast<uint32_t>(variance >> 8);
		peer->roundTripTimeVarianceRemainder = static_cast<uint8_t>(variance & 0xFF);
		peer->roundTripTime = static_cast<uint32_t>(roundTrip >> 8);
		peer->roundTripTimeRemainder = static_cast<uint8_t>(roundTrip & 0xFF);
	}
	else
	{
		// With no history to smooth, the sample becomes the estimate and half of it, rounded up,
		// the variance.
		peer->roundTripTime = sample;
		peer->roundTripTimeVariance = (sample + 1) / 2;
		peer->roundTripTimeRemainder = 0;
		peer->roundTripTimeVarianceRemainder = 0;
	}

	// The retransmission timeout is computed from the whole milliseconds alone, so a change
	// confined to the remainders does not count.
	if (peer->roundTripTime != roundTripTime || peer->roundTripTimeVariance != roundTripTimeVariance)
	{
		enet_peer_mark_round_trip_changed(peer);
	}

	peer->lowestRoundTripTime = std::min(peer->lowestRoundTripTime, peer->roundTripTime);
	peer->highestRoundTripTimeVariance = std::max(peer->highestRoundTripTimeVariance, peer->roundTripTimeVariance);

	ENetHost* host = peer->host;
	// At the end of an interval its lowest round trip and highest variance become the reference
	// for the throttle, and tracking restarts from the current estimates. The variance is kept at
	// 2 or more, so the band in which the throttle holds still never closes.
	if (peer->packetThrottleEpoch == 0 ||
	    TimeDifference(host->serviceTime, peer->packetThrottleEpoch) >= peer->packetThrottleInterval)
	{
		peer->lastRoundTripTime = peer->lowestRoundTripTime;
		peer->lastRoundTripTimeVariance = std::max<uint32_t>(peer->highestRoundTripTimeVariance, 2);
		peer->lowestRoundTripTime = peer->roundTripTime;
		peer->highestRoundTripTimeVariance = peer->roundTripTimeVariance;
		peer->packetThrottleEpoch = host->serviceTime;
	}
}

// Queues an acknowledgement, or returns null when the command is too far ahead to be accepted. The
// sent time is stored beside a copy of the command, so the caller's buffer need not outlive the
// call.
ENetAcknowledgement* enet_peer_queue_acknowledgement(ENetPeer* peer, const ENetProtocol& command, uint16_t sentTime)
{
	// Control commands on channel 0xFF have no receive window and skip this test.
	if (command.header.channelID < peer->channelCount)
	{
		ENetChannel* channel = &peer->channels[command.header.channelID];
		uint16_t window = ReliableWindowOf(command.header.reliableSequenceNumber,
		                                   channel->incomingReliableSequenceNumber);
		uint16_t currentWindow = channel->incomingReliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;
		// These two windows lie just past what InReceiveWindow accepts. Acknowledging such a
		// command would make the sender drop data that was never taken. A number just below the
		// current one is an old command and comes out ENET_PEER_RELIABLE_WINDOWS higher, past both
		// windows, so a repeat whose acknowledgement was lost is acknowledged again.
		if (window >= currentWindow + ENET_PEER_FREE_RELIABLE_WINDOWS - 1 &&
		    window <= currentWindow + ENET_PEER_FREE_RELIABLE_WINDOWS)
		{
			return nullptr;
		}
	}

	ENetAcknowledgement* acknowledgement = NewAcknowledgement();
	peer->outgoingDataTotal += sizeof(ENetProtocolAcknowledge);
	acknowledgement->sentTime = sentTime;
	acknowledgement->command = command;
	ListInsert(ListEnd(peer->acknowledgements), &acknowledgement->acknowledgementList);
	enet_peer_mark_ready(peer);
	return acknowledgement;
}

// Moves the unbroken run of complete commands at the front of the channel's list to the peer's
// dispatched commands. The first gap or unfinished fragmented packet ends the run and holds back
// everything after it.
void enet_peer_dispatch_incoming_reliable_commands(ENetPeer* peer, ENetChannel* channel)
{
	ENetListNode* current = ListBegin(channel->incomingReliableCommands);
	for (; current != ListEnd(channel->incomingReliableCommands); current = current->next)
	{
		auto* incoming = enet_record_of<ENetIncomingCommand>(current);
		// The cast keeps the comparison in 16 bits: after 65535 the next number is 0, whereas the
		// uncast sum would be 65536 and match nothing.
		if (incoming->fragmentsRemaining > 0 ||
		    incoming->reliableSequenceNumber != static_cast<uint16_t>(channel->incomingReliableSequenceNumber + 1))
		{
			break;
		}
		channel->incomingReliableSequenceNumber = incoming->reliableSequenceNumber;
		if (incoming->fragmentCount > 0)
		{
			// A fragmented packet is one record but used one number per fragment. Starting at 11
			// with three fragments, it moves the channel on to 13, and 14 is expected next.
			channel->incomingReliableSequenceNumber += incoming->fragmentCount - 1;
		}
	}

	// Nothing is ready. Going on would be wrong, since current->previous would then be the list
	// head and not a command.
	if (current == ListBegin(channel->incomingReliableCommands))
	{
		return;
	}

	// The sender restarts its unreliable numbers after each reliable command, so the receiver must
	// too, or it would discard the new low numbers as old.
	channel->incomingUnreliableSequenceNumber = 0;
	ListMove(ListEnd(peer->dispatchedCommands), ListBegin(channel->incomingReliableCommands), current->previous);
	MarkForDispatch(peer);

	// Unreliable commands that arrived ahead of the reliable one they follow may be deliverable
	// now that the channel has moved on.
	if (!ListEmpty(channel->incomingUnreliableCommands))
	{
		enet_peer_dispatch_incoming_unreliable_commands(peer, channel);
	}
}

void enet_peer_dispatch_incoming_unreliable_commands(ENetPeer* peer, ENetChannel* channel)
{
	// Walks the list in order: unsequenced and complete commands of the
	// current reliable sequence go out; an unfinished fragment waits until a
	// later command of its sequence supersedes it; commands of past windows
	// are dropped; the first of a future window stops the walk.
	ENetListNode* current = ListBegin(channel->incomingUnreliableCommands);
	// The earliest unfinished fragmented packet passed over. Finished commands are moved out as
	// the walk goes, so the nodes from here up to the current one are all unfinished.
	ENetListNode* waiting = nullptr;
	while (current != ListEnd(channel->incomingUnreliableCommands))
	{
		ENetListNode* next = current->next;
		auto* incoming = enet_record_of<ENetIncomingCommand>(current);
		bool unsequenced =
		    (incoming->command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED;

		if (unsequenced || incoming->reliableSequenceNumber == channel->incomingReliableSequenceNumber)
		{
			if (!unsequenced && incoming->fragmentsRemaining > 0)
			{
				if (!waiting)
				{
					waiting = current;
				}
				current = next;
				continue;
			}
			if (!unsequenced)
			{
				channel->incomingUnreliableSequenceNumber = incoming->unreliableSequenceNumber;
				if (waiting)
				{
					// A newer command is going out, so the unfinished ones before it can no longer
					// be delivered in order. If 5 lacks a fragment and 6 is complete, 5 is freed
					// and 6 dispatched; late fragments of 5 are then discarded on arrival because
					// 5 is not above 6.
					FreeIncomingRange(waiting, current);
					waiting = nullptr;
				}
			}
			ListMove(ListEnd(peer->dispatchedCommands), current, current);
			MarkForDispatch(peer);
		}
		else if (InReceiveWindow(incoming->reliableSequenceNumber, channel->incomingReliableSequenceNumber))
		{
			// This command follows a reliable one that has not been dispatched yet. It stays until
			// enet_peer_dispatch_incoming_reliable_commands moves the channel on and calls this
			// walk again.
			break;
		}
		else
		{
			// Even a number only one behind counts as past: ReliableWindowOf puts anything below
			// the current number ENET_PEER_RELIABLE_WINDOWS higher, outside the receive window.
			FreeIncomingCommand(enet_record_of<ENetIncomingCommand>(ListRemove(current)));
		}
		current = next;
	}
}

// Finds the command's place in its channel's list, stores it with its packet and dispatches
// whatever that makes deliverable. The channel must exist, as it is indexed directly, and the
// header's reliable number must already be in host byte order, while the numbers in the body are
// still in network order.
bool enet_peer_queue_incoming_command(ENetPeer* peer, const ENetProtocol& command, const void* data,
                                      size_t dataLength, uint32_t flags, uint32_t fragmentCount,
                                      ENetIncomingCommand** queued)
{
	*queued = nullptr;
	ENetChannel* channel = &peer->channels[command.header.channelID];
	uint8_t number = command.header.command & ENET_PROTOCOL_COMMAND_MASK;
	uint16_t reliableSequenceNumber = 0;
	uint16_t unreliableSequenceNumber = 0;
	ENetListNode* position = nullptr;

	// A discarded fragment start is an error: the fragment that made it
	// would have nowhere to go.
	auto discard = [&] { return fragmentCount == 0; };

	// A peer that is about to disconnect takes no more data.
	if (peer->state == ENET_PEER_STATE_DISCONNECT_LATER)
	{
		return discard();
	}

	if (number != ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED)
	{
		reliableSequenceNumber = command.header.reliableSequenceNumber;
		if (!InReceiveWindow(reliableSequenceNumber, channel->incomingReliableSequenceNumber))
		{
			return discard();
		}
	}

	switch (number)
	{
	case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
	case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
	{
		// The window test lets the current number itself through, but that command has already
		// been dispatched, so this is a repeat.
		if (reliableSequenceNumber == channel->incomingReliableSequenceNumber)
		{
			return discard();
		}
		// Insert after the last command that comes before this one.
		ENetListNode* node = channel->incomingReliableCommands.previous;
		for (; node != ListEnd(channel->incomingReliableCommands); node = node->previous)
		{
			auto* other = enet_record_of<ENetIncomingCommand>(node);
			// Numbers below the channel's current one have wrapped and sort after those above it.
			// With the channel at 65530 and 65532, 65535 and 1 in the list, an arriving 65534
			// steps over 1 and 65535 and stops at 65532. An arriving 0 steps over 1 and stops at
			// 65535, because that one has not wrapped.
			if (reliableSequenceNumber >= channel->incomingReliableSequenceNumber)
			{
				if (other->reliableSequenceNumber < channel->incomingReliableSequenceNumber)
				{
					continue;
				}
			}
			else if (other->reliableSequenceNumber >= channel->incomingReliableSequenceNumber)
			{
				break;
			}
			if (other->reliableSequenceNumber <= reliableSequenceNumber)
			{
				if (other->reliableSequenceNumber < reliableSequenceNumber)
				{
					break;
				}
				// The same number is already waiting in the list.
				return discard();
			}
		}
		position = node;
		break;
	}
	case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
	case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
	{
		unreliableSequenceNumber = number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE
		                               ? ntohs(command.sendUnreliable.unreliableSequenceNumber)
		                               : ntohs(command.sendFragment.startSequenceNumber);
		// Within the current reliable number, anything not above the last dispatched unreliable
		// number is late or repeated. For a later reliable number the unreliable count starts
		// afresh, so no such comparison applies.
		if (reliableSequenceNumber == channel->incomingReliableSequenceNumber &&
		    unreliableSequenceNumber <= channel->incomingUnreliableSequenceNumber)
		{
			return discard();
		}
		ENetListNode* node = channel->incomingUnreliableCommands.previous;
		for (; node != ListEnd(channel->incomingUnreliableCommands); node = node->previous)
		{
			auto* other = enet_record_of<ENetIncomingCommand>(node);
			// Unsequenced commands share this list but have no place in the order, so they are
			// stepped over.
			if ((other->command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED)
			{
				continue;
			}
			if (reliableSequenceNumber >= channel->incomingReliableSequenceNumber)
			{
				if (other->reliableSequenceNumber < channel->incomingReliableSequenceNumber)
				{
					continue;
				}
			}
			else if (other->reliableSequenceNumber >= channel->incomingReliableSequenceNumber)
			{
				break;
			}
			// The reliable number decides first and the unreliable one breaks ties, so (7, 9)
			// sorts before (8, 1).
			if (other->reliableSequenceNumber < reliableSequenceNumber)
			{
				break;
			}
			if (other->reliableSequenceNumber > reliableSequenceNumber)
			{
				continue;
			}
			if (other->unreliableSequenceNumber <= unreliableSequenceNumber)
			{
				if (other->unreliableSequenceNumber < unreliableSequenceNumber)
				{
					break;
				}
				return discard();
			}
		}
		position = node;
		break;
	}
	case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
		position = channel->incomingUnreliableCommands.previous;
		break;
	default:
		return discard();
	}

	// Tested after the duplicate checks, so a repeated command is still quietly discarded when the
	// peer is at its limit. The total is compared before the new data is added and can therefore
	// pass the limit by one packet.
	if (peer->totalWaitingData >= peer->host->maximumWaitingData)
	{
		return false;
	}

	ENetIncomingCommand* incoming = NewIncomingCommand();
	incoming->reliableSequenceNumber = command.header.reliableSequenceNumber;
	incoming->unreliableSequenceNumber = unreliableSequenceNumber;
	incoming->command = command;
	incoming->fragmentCount = fragmentCount;
	// Zero for an unfragmented command, which makes it complete from the start; otherwise dispatch
	// holds it until the count has come down to zero.
	incoming->fragmentsRemaining = fragmentCount;
	if (fragmentCount > 0)
	{
		// One bit per fragment, rounded up to whole words: 32 fragments need one word and 33 need
		// two. The bits start cleared because no fragment has been recorded yet.
		size_t words = (fragmentCount + 31) / 32;
		incoming->fragments = static_cast<uint32_t*>(enet_malloc(words * sizeof(uint32_t)));
		std::memset(incoming->fragments, 0, words * sizeof(uint32_t));
	}
	incoming->packet = enet_packet_create(data, dataLength, flags);
	// The reference belongs to the record. enet_peer_receive gives it up when the packet is handed
	// over, and FreeIncomingCommand when the command is dropped.
	++incoming->packet->referenceCount;
	peer->totalWaitingData += dataLength;

	// `position` is the node to insert after. When the walk found no earlier command it is the
	// list head, whose next is the first node, so the command goes to the front.
	ListInsert(position->next, &incoming->incomingCommandList);

	if (number == ENET_PROTOCOL_COMMAND_SEND_FRAGMENT || number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE)
	{
		enet_peer_dispatch_incoming_reliable_commands(peer, channel);
	}
	else
	{
		enet_peer_dispatch_incoming_unreliable_commands(peer, channel);
	}
	*queued = incoming;
	return true;
}
}
