// Which peers a host's send pass visits. Walking every peer at every
// service to find the few with something to send made a host's cost follow
// the peers it holds rather than the work they have; here a peer is visited
// only when it may have work. A visit still applies the protocol's own tests
// (Send.cpp), so a peer visited early does nothing; the fault to guard
// against is a peer left out when one of those tests would hold. Each test,
// and what puts the peer in the pass before it can hold:
//
// - acknowledgements or commands queued for it: the queueing;
// - a reliable command's retransmission timeout (nextTimeout): its timer on
//   the wheel;
// - a ping (nothing in flight, nothing heard for pingInterval):
//   lastReceiveTime + pingInterval on the wheel;
// - what an acknowledgement changes (the sent list emptied, the window
//   opened, nextTimeout moved, a disconnect that was waiting on it), and a
//   DISCONNECT: any datagram taken from the peer.
//
// A peer whose test already holds after its visit (a ping it could not
// send, a timeout it was not checked for) stays ready, as it would be looked
// at again at the next service.
//
// Threads: the host's, as every other part of it.

#include "Internal.h"

#include <algorithm>

namespace ky::enet
{
namespace
{
bool HasQueuedWork(const ENetPeer* peer)
{
	return !ListEmpty(peer->acknowledgements) || !ListEmpty(peer->outgoingReliableCommands) ||
	       !ListEmpty(peer->outgoingUnreliableCommands);
}

// False when a timer of the peer is due at `now` already; otherwise true,
// with the time the first one comes due.
bool NextTimer(const ENetPeer* peer, uint32_t now, uint32_t& due)
{
	if (!ListEmpty(peer->sentReliableCommands))
	{
		if (TimeGreaterEqual(now, peer->nextTimeout))
		{
			return false;
		}
		due = peer->nextTimeout;
		return true;
	}
	uint32_t quiet = TimeDifference(now, peer->lastReceiveTime);
	if (quiet >= peer->pingInterval)
	{
		return false;
	}
	due = now + (peer->pingInterval - quiet);
	return true;
}

void PutOnReadyList(ENetHost* host, ENetPeer* peer)
{
	ListInsert(ListEnd(host->readyPeers), &peer->readyList);
}
}

void enet_peer_mark_ready(ENetPeer* peer)
{
	if (ListLinked(peer->readyList))
	{
		return;
	}
	ListRemove(&peer->wakeList);
	PutOnReadyList(peer->host, peer);
}

void enet_peer_settle(ENetHost* host, ENetPeer* peer)
{
	ListRemove(&peer->readyList);
	ListRemove(&peer->wakeList);
	// Neither sends anything until it is reset, which makes it new.
	if (peer->state == ENET_PEER_STATE_DISCONNECTED || peer->state == ENET_PEER_STATE_ZOMBIE)
	{
		return;
	}
	uint32_t due = 0;
	if (HasQueuedWork(peer) || !NextTimer(peer, host->serviceTime, due))
	{
		PutOnReadyList(host, peer);
		return;
	}
	peer->wakeTime = due;
	ListInsert(ListEnd(host->wakeSlots[due % ENET_HOST_WAKE_SLOTS]), &peer->wakeList);
}

void enet_host_wake_due_peers(ENetHost* host)
{
	const uint32_t now = host->serviceTime;
	// Also when the clock has not moved since the last sweep.
	if (!TimeLess(host->wokenUntil, now))
	{
		return;
	}
	// Slots are whole milliseconds and 2^32 is a whole number of turns, so
	// the slot of t is t % ENET_HOST_WAKE_SLOTS across the clock's wrap too.
	// After a turn or more every slot is swept once.
	const uint32_t slots = std::min<uint32_t>(now - host->wokenUntil, ENET_HOST_WAKE_SLOTS);
	for (uint32_t step = 1; step <= slots; ++step)
	{
		ENetListNode& slot = host->wakeSlots[(host->wokenUntil + step) % ENET_HOST_WAKE_SLOTS];
		for (ENetListNode* node = ListBegin(slot); node != ListEnd(slot);)
		{
			ENetPeer* peer = PeerOfWakeLink(node);
			node = node->next;
			// Peers a whole turn or more ahead stay for a later one.
			if (TimeGreaterEqual(now, peer->wakeTime))
			{
				ListRemove(&peer->wakeList);
				PutOnReadyList(host, peer);
			}
		}
	}
	host->wokenUntil = now;
}

void enet_peer_unschedule(ENetPeer* peer)
{
	ListRemove(&peer->readyList);
	ListRemove(&peer->wakeList);
	ListRemove(&peer->changedList);
}

void enet_peer_mark_round_trip_changed(ENetPeer* peer)
{
	if (!ListLinked(peer->changedList))
	{
		ListInsert(ListEnd(peer->host->changedPeers), &peer->changedList);
	}
}

ENetPeer* enet_host_take_changed_peer(ENetHost* host)
{
	if (ListEmpty(host->changedPeers))
	{
		return nullptr;
	}
	return PeerOfChangedLink(ListRemove(ListBegin(host->changedPeers)));
}
}
