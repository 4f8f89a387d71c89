// The send half of the protocol: per peer with work (Schedule.cpp),
// acknowledgements, timeout checks, reliable commands within the window, a
// ping when idle, unreliable commands under the throttle, gathered into one
// datagram at a time.

#include "Internal.h"

#include <arpa/inet.h>

#include <algorithm>

namespace ky::enet
{
namespace
{
// Tells whether one more command, with the fragment it carries, still fits the datagram being
// gathered; the callers stop at the first that doesn't. With an mtu of 1400 and 1000 bytes
// gathered, a 24-byte command fits alone but not with a 400-byte fragment, since 424 exceeds the
// 400 left.
bool RoomFor(ENetHost* host, ENetPeer* peer, ENetProtocol* command, ENetBuffer* buffer, size_t commandSize,
             const ENetOutgoingCommand* outgoing)
{
	// A command with a packet takes two buffers, one for its header and one for its bytes, hence
	// the slot beyond the current one.
	return command < host->commands + ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS &&
	       buffer + 1 < host->buffers + ENET_HOST_BUFFER_MAXIMUM && peer->mtu - host->packetSize >= commandSize &&
	       (!outgoing || !outgoing->packet || peer->mtu - host->packetSize >= commandSize + outgoing->fragmentLength);
}

void SendAcknowledgements(ENetHost* host, ENetPeer* peer)
{
	// These are cursors into the host's arrays, continuing where an earlier step of the visit
	// stopped. The counts are stale until they are written back at the end.
	ENetProtocol* command = host->commands + host->commandCount;
	ENetBuffer* buffer = host->buffers + host->bufferCount;

	while (!ListEmpty(peer->acknowledgements))
	{
		if (command >= host->commands + ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS ||
		    buffer >= host->buffers + ENET_HOST_BUFFER_MAXIMUM ||
		    peer->mtu - host->packetSize < sizeof(ENetProtocolAcknowledge))
		{
			// What doesn't fit stays queued, and the flag asks the pass for another round.
			host->continueSending = 1;
			break;
		}
		auto* acknowledgement = enet_record_of<ENetAcknowledgement>(ListBegin(peer->acknowledgements));

		// The buffer refers to the host's own command slot, not to the acknowledgement, so the
		// record can be deleted before the datagram is sent.
		buffer->data = command;
		buffer->dataLength = sizeof(ENetProtocolAcknowledge);
		host->packetSize += buffer->dataLength;

		uint16_t sequence = htons(acknowledgement->command.header.reliableSequenceNumber);
		command->header.command = ENET_PROTOCOL_COMMAND_ACKNOWLEDGE;
		command->header.channelID = acknowledgement->command.header.channelID;
		command->header.reliableSequenceNumber = sequence;
		command->acknowledge.receivedReliableSequenceNumber = sequence;
		// The sender's own time goes back to it, cut to the 16 bits the field holds.
		command->acknowledge.receivedSentTime = htons(static_cast<uint16_t>(acknowledgement->sentTime));

		// The acknowledgement is the last thing owed to a peer that asked to disconnect; as a
		// zombie it is skipped by later visits.
		if ((acknowledgement->command.header.command & ENET_PROTOCOL_COMMAND_MASK) == ENET_PROTOCOL_COMMAND_DISCONNECT)
		{
			enet_protocol_dispatch_state(host, peer, ENET_PEER_STATE_ZOMBIE);
		}

		ListRemove(&acknowledgement->acknowledgementList);
		DeleteAcknowledgement(acknowledgement);
		++command;
		++buffer;
	}

	host->commandCount = command - host->commands;
	host->bufferCount = buffer - host->buffers;
}

// 1 when the peer timed out (and was disconnected).
int CheckTimeouts(ENetHost* host, ENetPeer* peer, ENetEvent* event)
{
	ENetListNode* current = ListBegin(peer->sentReliableCommands);
	// Taken once, before anything moves: each timed-out command is inserted ahead of this same
	// node, so the retransmissions keep their order and all precede the commands not sent yet.
	ENetListNode* insertPosition = ListBegin(peer->outgoingReliableCommands);

	while (current != ListEnd(peer->sentReliableCommands))
	{
		auto* command = enet_outgoing_of(current);
		current = current->next;

		if (TimeDifference(host->serviceTime, command->sentTime) < command->roundTripTimeout)
		{
			continue;
		}

		// Zero stands for no timeout noted; otherwise the field keeps the oldest send time among
		// commands that timed out.
		if (peer->earliestTimeout == 0 || TimeLess(command->sentTime, peer->earliestTimeout))
		{
			peer->earliestTimeout = command->sentTime;
		}

		// The peer is given up after timeoutMaximum in any case, or after timeoutMinimum once this
		// command has backed off to its limit. With a first timeout of 100 and a timeoutLimit of
		// 32 the limit is 3200, which five doublings reach.
		if (peer->earliestTimeout != 0 &&
		    (TimeDifference(host->serviceTime, peer->earliestTimeout) >= peer->timeoutMaximum ||
		     (command->roundTripTimeout >= command->roundTripTimeoutLimit &&
		      TimeDifference(host->serviceTime, peer->earliestTimeout) >= peer->timeoutMinimum)))
		{
			if (host->timeoutHook)
			{
				host->timeoutHook(host, peer, command, peer->earliestTimeout - host->serviceTime);
			}
			enet_protocol_notify_disconnect(host, peer, event);
			return 1;
		}

		if (command->packet)
		{
			// The bytes no longer count as in flight; sending the command again adds them back, so
			// leaving this out would count them twice and shrink the window.
			peer->reliableDataInTransit -= command->fragmentLength;
		}
		++peer->packetsLost;
		command->roundTripTimeout *= 2;

		ListInsert(insertPosition, ListRemove(&command->outgoingCommandList));

		// Holds only when the command just removed was the head of the list, so nextTimeout has to
		// follow the new head. If the list is now empty, the next reliable send sets it.
		if (current == ListBegin(peer->sentReliableCommands) && !ListEmpty(peer->sentReliableCommands))
		{
			auto* first = enet_outgoing_of(current);
			peer->nextTimeout = first->sentTime + first->roundTripTimeout;
		}
	}
	return 0;
}

// True when nothing was sent, so a ping may go.
bool SendReliableOutgoingCommands(ENetHost* host, ENetPeer* peer)
{
	ENetProtocol* command = host->commands + host->commandCount;
	ENetBuffer* buffer = host->buffers + host->bufferCount;
	bool windowExceeded = false;
	bool windowWrap = false;
	bool canPing = true;

	ENetListNode* current = ListBegin(peer->outgoingReliableCommands);
	while (current != ListEnd(peer->outgoingReliableCommands))
	{
		auto* outgoing = enet_outgoing_of(current);
		uint8_t channelId = outgoing->command.header.channelID;
		// A command whose channel number is outside the peer's channels has no window to account
		// for, and a window wrap doesn't hold it back.
		ENetChannel* channel = channelId < peer->channelCount ? &peer->channels[channelId] : nullptr;
		uint16_t reliableWindow = outgoing->reliableSequenceNumber / ENET_PEER_RELIABLE_WINDOW_SIZE;

		if (channel)
		{
			constexpr uint32_t kFreeMask = (1u << (ENET_PEER_FREE_RELIABLE_WINDOWS + 2)) - 1;
			// Tested only at the first send of a sequence number that opens a window: with windows
			// of 4096 numbers, 8192 opens window 2. It must wait while the previous window has its
			// full count outstanding, or while any window from this one through the free ones
			// ahead is still in use. The right-shifted half of the mask covers those that wrap
			// round to window 0.
			if (!windowWrap && outgoing->sendAttempts < 1 &&
			    !(outgoing->reliableSequenceNumber % ENET_PEER_RELIABLE_WINDOW_SIZE) &&
			    (channel->reliableWindows[(reliableWindow + ENET_PEER_RELIABLE_WINDOWS - 1) %
			                              ENET_PEER_RELIABLE_WINDOWS] >= ENET_PEER_RELIABLE_WINDOW_SIZE ||
			     channel->usedReliableWindows &
			         ((kFreeMask << reliableWindow) | (kFreeMask >> (ENET_PEER_RELIABLE_WINDOWS - reliableWindow)))))
			{
				windowWrap = true;
			}
			if (windowWrap)
			{
				// Once set, the flag holds back every later command that has a channel, not just
				// those of the channel that wrapped.
				current = current->next;
				continue;
			}
		}

		if (outgoing->packet)
		{
			if (!windowExceeded)
			{
				// The throttle scales the window down, but never below one mtu, so that a fully
				// throttled peer can still get reliable data through.
				uint32_t windowSize = (peer->packetThrottle * peer->windowSize) / ENET_PEER_PACKET_THROTTLE_SCALE;
				if (peer->reliableDataInTransit + outgoing->fragmentLength > std::max(windowSize, peer->mtu))
				{
					windowExceeded = true;
				}
			}
			if (windowExceeded)
			{
				// Skipped rather than ending the loop, because commands without a packet, such as
				// a ping, aren't subject to the data window.
				current = current->next;
				continue;
			}
		}

		// Set before the room test: a command that merely has to wait for the next datagram makes
		// a ping needless too.
		canPing = false;

		size_t commandSize = enet_protocol_command_size(outgoing->command.header.command);
		if (!RoomFor(host, peer, command, buffer, commandSize, outgoing))
		{
			host->continueSending = 1;
			break;
		}
		current = current->next;

		// A retransmission was counted in its window at its first send and must not be counted
		// again.
		if (channel && outgoing->sendAttempts < 1)
		{
			channel->usedReliableWindows |= 1u << reliableWindow;
			++channel->reliableWindows[reliableWindow];
		}
		++outgoing->sendAttempts;

		// Only a command without a timeout yet gets one from the peer's estimate; a retransmitted
		// one keeps the value CheckTimeouts doubled.
		if (outgoing->roundTripTimeout == 0)
		{
			outgoing->roundTripTimeout = enet_peer_retransmission_timeout(peer);
			outgoing->roundTripTimeoutLimit = peer->timeoutLimit * outgoing->roundTripTimeout;
		}

		// Must come before the insertion below, while an empty list still shows that this command
		// becomes its head.
		if (ListEmpty(peer->sentReliableCommands))
		{
			peer->nextTimeout = host->serviceTime + outgoing->roundTripTimeout;
		}

		ListInsert(ListEnd(peer->sentReliableCommands), ListRemove(&outgoing->outgoingCommandList));
		outgoing->sentTime = host->serviceTime;

		buffer->data = command;
		buffer->dataLength = commandSize;
		host->packetSize += commandSize;
		host->headerFlags |= ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;
		*command = outgoing->command;

		if (outgoing->packet)
		{
			++buffer;
			buffer->data = outgoing->packet->data + outgoing->fragmentOffset;
			buffer->dataLength = outgoing->fragmentLength;
			host->packetSize += outgoing->fragmentLength;
			peer->reliableDataInTransit += outgoing->fragmentLength;
		}

		++peer->packetsSent;
		++command;
		++buffer;
	}

	host->commandCount = command - host->commands;
	host->bufferCount = buffer - host->buffers;
	return canPing;
}

// Sends the unreliable commands queued before `until` (all of them when it
// is null).
void SendUnreliableOutgoingCommands(ENetHost* host, ENetPeer* peer, const ENetOutgoingCommand* until = nullptr)
{
	ENetProtocol* command = host->commands + host->commandCount;
	ENetBuffer* buffer = host->buffers + host->bufferCount;

	ENetListNode* current = ListBegin(peer->outgoingUnreliableCommands);
	while (current != ListEnd(peer->outgoingUnreliableCommands))
	{
		auto* outgoing = enet_outgoing_of(current);
		// The signed difference keeps the comparison right when the counter wraps: an order of
		// 4294967295 against 2 gives -3, so it still counts as earlier.
		if (until && static_cast<int32_t>(outgoing->queuedOrder - until->queuedOrder) > 0)
		{
			break;
		}
		size_t commandSize = enet_protocol_command_size(outgoing->command.header.command);
		if (!RoomFor(host, peer, command, buffer, commandSize, outgoing))
		{
			host->continueSending = 1;
			break;
		}
		current = current->next;

		// The throttle decides once per packet, at its first fragment, so fragments left for a
		// later datagram aren't judged again.
		if (outgoing->packet && outgoing->fragmentOffset == 0)
		{
			peer->packetThrottleCounter += ENET_PEER_PACKET_THROTTLE_COUNTER;
			peer->packetThrottleCounter %= ENET_PEER_PACKET_THROTTLE_SCALE;
			// The counter stays below the scale, so a throttle equal to the scale drops nothing,
			// while a throttle of 0 drops whatever doesn't land exactly on 0.
			if (peer->packetThrottleCounter > peer->packetThrottle)
			{
				// Throttled: the packet goes, with all its fragments.
				uint16_t reliableSequenceNumber = outgoing->reliableSequenceNumber;
				uint16_t unreliableSequenceNumber = outgoing->unreliableSequenceNumber;
				// Fragments of one packet share both sequence numbers. Each command gives up its
				// own reference, and the last one frees the packet.
				for (;;)
				{
					ListRemove(&outgoing->outgoingCommandList);
					ReleasePacket(outgoing->packet, false);
					DeleteOutgoingCommand(outgoing);
					if (current == ListEnd(peer->outgoingUnreliableCommands))
					{
						break;
					}
					outgoing = enet_outgoing_of(current);
					if (outgoing->reliableSequenceNumber != reliableSequenceNumber ||
					    outgoing->unreliableSequenceNumber != unreliableSequenceNumber)
					{
						break;
					}
					current = current->next;
				}
				continue;
			}
		}

		buffer->data = command;
		buffer->dataLength = commandSize;
		host->packetSize += commandSize;
		*command = outgoing->command;
		// The command is kept until the datagram is out, since the buffer below points into its
		// packet's bytes.
		ListInsert(ListEnd(peer->sentUnreliableCommands), ListRemove(&outgoing->outgoingCommandList));

		if (outgoing->packet)
		{
			++buffer;
			buffer->data = outgoing->packet->data + outgoing->fragmentOffset;
			buffer->dataLength = outgoing->fragmentLength;
			host->packetSize += outgoing->fragmentLength;
		}
		++command;
		++buffer;
	}

	host->commandCount = command - host->commands;
	host->bufferCount = buffer - host->buffers;

	if (peer->state == ENET_PEER_STATE_DISCONNECT_LATER && ListEmpty(peer->outgoingReliableCommands) &&
	    ListEmpty(peer->outgoingUnreliableCommands) && ListEmpty(peer->sentReliableCommands))
	{
		enet_peer_disconnect(peer, peer->eventData);
	}
}

void RemoveSentUnreliableCommands(ENetPeer* peer)
{
	while (!ListEmpty(peer->sentUnreliableCommands))
	{
		auto* outgoing = enet_outgoing_of(ListRemove(ListBegin(peer->sentUnreliableCommands)));
		if (outgoing->packet)
		{
			ReleasePacket(outgoing->packet, true);
		}
		DeleteOutgoingCommand(outgoing);
	}
}

void UpdatePacketLoss(ENetHost* host, ENetPeer* peer)
{
	// Zero means no interval has begun; the first datagram only starts one.
	if (peer->packetLossEpoch == 0)
	{
		peer->packetLossEpoch = host->serviceTime;
		return;
	}
	if (TimeDifference(host->serviceTime, peer->packetLossEpoch) < ENET_PEER_PACKET_LOSS_INTERVAL ||
	    peer->packetsSent == 0)
	{
		return;
	}
	uint32_t packetLoss = static_cast<uint32_t>(uint64_t(peer->packetsLost) * ENET_PEER_PACKET_LOSS_SCALE /
	                                            peer->packetsSent);
	// Moving averages in integers. With a smoothed loss of 800 and 1600 measured, the loss becomes
	// 900, and the variance, already less a quarter, gains (1600 - 900) / 4 = 175: the deviation
	// is taken from the updated loss.
	peer->packetLossVariance -= peer->packetLossVariance / 4;
	if (packetLoss >= peer->packetLoss)
	{
		peer->packetLoss += (packetLoss - peer->packetLoss) / 8;
		peer->packetLossVariance += (packetLoss - peer->packetLoss) / 4;
	}
	else
	{
		peer->packetLoss -= (peer->packetLoss - packetLoss) / 8;
		peer->packetLossVariance += (peer->packetLoss - packetLoss) / 4;
	}
	peer->packetLossEpoch = host->serviceTime;
	peer->packetsSent = 0;
	peer->packetsLost = 0;
}

// One peer's part of a send pass: 1 when it timed out and that is the
// event, -1 when its datagram could not be sent, else 0.
int VisitPeer(ENetHost* host, ENetPeer* peer, ENetEvent* event, bool checkForTimeouts)
{
	++host->totalPeerVisits;
	if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE)
	{
		return 0;
	}

	host->headerFlags = 0;
	host->commandCount = 0;
	// Buffer 0 is reserved for the header, which is filled in last, when its flags are known.
	host->bufferCount = 1;
	host->packetSize = sizeof(ENetProtocolHeader);

	if (!ListEmpty(peer->acknowledgements))
	{
		SendAcknowledgements(host, peer);
	}

	if (checkForTimeouts && !ListEmpty(peer->sentReliableCommands) &&
	    TimeGreaterEqual(host->serviceTime, peer->nextTimeout) && CheckTimeouts(host, peer, event) == 1)
	{
		return event && event->type != ENET_EVENT_TYPE_NONE ? 1 : 0;
	}

	// Unreliable commands queued before the first reliable one go ahead of
	// it, as they were queued: behind it they would carry an earlier
	// reliable sequence than the reliable command the peer has just taken,
	// which stock ENet hands over one per service, so that a window of them
	// comes back one datagram each.
	if (!ListEmpty(peer->outgoingReliableCommands) && !ListEmpty(peer->outgoingUnreliableCommands))
	{
		SendUnreliableOutgoingCommands(host, peer, enet_outgoing_of(ListBegin(peer->outgoingReliableCommands)));
	}

	// The order matters: the reliable commands get their chance first, and a ping is queued only
	// if none could go, none is in flight and the peer has been quiet for pingInterval.
	if ((ListEmpty(peer->outgoingReliableCommands) || SendReliableOutgoingCommands(host, peer)) &&
	    ListEmpty(peer->sentReliableCommands) &&
	    TimeDifference(host->serviceTime, peer->lastReceiveTime) >= peer->pingInterval &&
	    peer->mtu - host->packetSize >= sizeof(ENetProtocolPing))
	{
		enet_peer_ping(peer);
		SendReliableOutgoingCommands(host, peer);
	}

	if (!ListEmpty(peer->outgoingUnreliableCommands))
	{
		SendUnreliableOutgoingCommands(host, peer);
	}

	if (host->commandCount == 0)
	{
		return 0;
	}

	UpdatePacketLoss(host, peer);

	auto* header = reinterpret_cast<ENetProtocolHeader*>(host->headerData);
	host->buffers[0].data = host->headerData;
	if (host->headerFlags & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
	{
		// Only the low 16 bits travel: a service time of 70000 is sent as 4464.
		header->sentTime = htons(static_cast<uint16_t>(host->serviceTime & 0xFFFF));
		host->buffers[0].dataLength = sizeof(ENetProtocolHeader);
	}
	else
	{
		// Without a reliable command in the datagram the send time is left out, and the header is
		// the peer ID alone.
		host->buffers[0].dataLength = sizeof(uint16_t);
	}

	if (peer->outgoingPeerID < ENET_PROTOCOL_MAXIMUM_PEER_ID)
	{
		host->headerFlags |= peer->outgoingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT;
	}
	header->peerID = htons(static_cast<uint16_t>(peer->outgoingPeerID | host->headerFlags));

	peer->lastSendTime = host->serviceTime;
	int sentLength = enet_socket_send(host->socket, &peer->address, host->buffers, host->bufferCount);
	// Only now may the unreliable packets be released, as the send read their bytes. Reliable
	// commands stay on the sent list even if the send failed, so their timeout sends them again.
	RemoveSentUnreliableCommands(peer);
	if (sentLength < 0)
	{
		return -1;
	}
	host->totalSentData += static_cast<uint32_t>(sentLength);
	++host->totalSentPackets;
	return 0;
}

// The peers one round of a send pass visits: those ready when it begins.
// A visit settles its peer back (Schedule.cpp), so the ones left with work
// are ready for the next round; those a round that ends early did not reach
// go back first.
class PassRound
{
public:
	explicit PassRound(ENetHost* host) : m_host(host)
	{
		if (!ListEmpty(host->readyPeers))
		{
			ListMove(ListEnd(m_peers), ListBegin(host->readyPeers), host->readyPeers.previous);
		}
	}

	~PassRound()
	{
		// The unreached peers go in front of those already settled. With A, B and C ready and a
		// round ending after A, which still has work, the next order is B, C, A, so A can't starve
		// the others.
		if (!ListEmpty(m_peers))
		{
			ListMove(ListBegin(m_host->readyPeers), ListBegin(m_peers), m_peers.previous);
		}
	}

	// The peers' links point at this object's own list head, which a copy would not share.
	PassRound(const PassRound&) = delete;
	PassRound& operator=(const PassRound&) = delete;

	ENetPeer* Next()
	{
		return ListEmpty(m_peers) ? nullptr : PeerOfReadyLink(ListRemove(ListBegin(m_peers)));
	}

private:
	ENetHost* m_host;
	ENetListNode m_peers;
};
}

int enet_protocol_send_outgoing_commands(ENetHost* host, ENetEvent* event, bool checkForTimeouts)
{
	enet_host_wake_due_peers(host);
	// Set only to enter the loop; each round clears it, and a visit that ran out of room sets it
	// again.
	host->continueSending = 1;
	while (host->continueSending)
	{
		host->continueSending = 0;
		PassRound round(host);
		while (ENetPeer* peer = round.Next())
		{
			int result = VisitPeer(host, peer, event, checkForTimeouts);
			// Needed after every visit, whatever its result: Next took the peer off the ready
			// list, and without this it would be neither there nor on the wheel.
			enet_peer_settle(host, peer);
			if (result != 0)
			{
				return result;
			}
		}
	}
	return 0;
}
}
