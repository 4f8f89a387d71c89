// A host: its socket, its peer slots, the service loop and the bandwidth
// throttle. Free slots are a stack and peers in use a list, so a CONNECT
// never walks slots that are free; a service walks only the peers that have
// work (Schedule.cpp).

#include "Internal.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace ky::enet
{
namespace
{
// Holds a socket's sends for one service, so that they reach the kernel
// together.
class ServiceCork
{
public:
	explicit ServiceCork(ENetSocket socket) : m_socket(socket) { enet_socket_cork(socket); }
	~ServiceCork() { enet_socket_uncork(m_socket); }
	ServiceCork(const ServiceCork&) = delete;
	ServiceCork& operator=(const ServiceCork&) = delete;

private:
	ENetSocket m_socket;
};

bool IsConnected(const ENetPeer* peer)
{
	return peer->state == ENET_PEER_STATE_CONNECTED || peer->state == ENET_PEER_STATE_DISCONNECT_LATER;
}

void ThrottleBandwidth(ENetHost* host, uint32_t timeCurrent, uint32_t elapsedTime)
{
	size_t peersRemaining = host->connectedPeers;
	uint64_t dataTotal = ~0u;
	uint64_t bandwidth = ~0u;
	bool needsAdjustment = host->bandwidthLimitedPeers > 0;

	auto forConnected = [host](auto&& visit) {
		for (ENetListNode* node = ListBegin(host->activePeers); node != ListEnd(host->activePeers); node = node->next)
		{
			ENetPeer* peer = PeerOfActiveLink(node);
			if (IsConnected(peer))
			{
				visit(peer);
			}
		}
	};

	if (host->outgoingBandwidth != 0)
	{
		dataTotal = 0;
		bandwidth = uint64_t(host->outgoingBandwidth) * elapsedTime / 1000;
		forConnected([&](ENetPeer* peer) { dataTotal += peer->outgoingDataTotal; });
	}

	auto throttleFor = [&] {
		return dataTotal <= bandwidth ? uint64_t(ENET_PEER_PACKET_THROTTLE_SCALE)
		                              : bandwidth * ENET_PEER_PACKET_THROTTLE_SCALE / dataTotal;
	};

	while (peersRemaining > 0 && needsAdjustment)
	{
		needsAdjustment = false;
		uint64_t throttle = throttleFor();
		forConnected([&](ENetPeer* peer) {
			if (peer->incomingBandwidth == 0 || peer->outgoingBandwidthThrottleEpoch == timeCurrent)
			{
				return;
			}
			uint64_t peerBandwidth = uint64_t(peer->incomingBandwidth) * elapsedTime / 1000;
			if (throttle * peer->outgoingDataTotal / ENET_PEER_PACKET_THROTTLE_SCALE <= peerBandwidth)
			{
				return;
			}
			peer->packetThrottleLimit = std::max<uint32_t>(
			    static_cast<uint32_t>(peerBandwidth * ENET_PEER_PACKET_THROTTLE_SCALE / peer->outgoingDataTotal), 1);
			peer->packetThrottle = std::min(peer->packetThrottle, peer->packetThrottleLimit);
			peer->outgoingBandwidthThrottleEpoch = timeCurrent;
			peer->incomingDataTotal = 0;
			peer->outgoingDataTotal = 0;
			needsAdjustment = true;
			--peersRemaining;
			bandwidth -= peerBandwidth;
			dataTotal -= peerBandwidth;
		});
	}

	if (peersRemaining > 0)
	{
		uint32_t throttle = static_cast<uint32_t>(throttleFor());
		forConnected([&](ENetPeer* peer) {
			if (peer->outgoingBandwidthThrottleEpoch == timeCurrent)
			{
				return;
			}
			peer->packetThrottleLimit = throttle;
			peer->packetThrottle = std::min(peer->packetThrottle, peer->packetThrottleLimit);
			peer->incomingDataTotal = 0;
			peer->outgoingDataTotal = 0;
		});
	}

	if (host->recalculateBandwidthLimits)
	{
		host->recalculateBandwidthLimits = 0;
		uint32_t bandwidthLimit = 0;
		if (host->incomingBandwidth != 0)
		{
			uint64_t incoming = host->incomingBandwidth;
			peersRemaining = host->connectedPeers;
			needsAdjustment = true;
			while (peersRemaining > 0 && needsAdjustment)
			{
				needsAdjustment = false;
				bandwidthLimit = static_cast<uint32_t>(incoming / peersRemaining);
				forConnected([&](ENetPeer* peer) {
					if (peer->incomingBandwidthThrottleEpoch == timeCurrent ||
					    (peer->outgoingBandwidth > 0 && peer->outgoingBandwidth >= bandwidthLimit))
					{
						return;
					}
					peer->incomingBandwidthThrottleEpoch = timeCurrent;
					needsAdjustment = true;
					--peersRemaining;
					incoming -= peer->outgoingBandwidth;
				});
			}
		}

		forConnected([&](ENetPeer* peer) {
			ENetProtocol command{};
			command.header.command = ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
			command.header.channelID = 0xFF;
			command.bandwidthLimit.outgoingBandwidth = htonl(host->outgoingBandwidth);
			command.bandwidthLimit.incomingBandwidth = htonl(
			    peer->incomingBandwidthThrottleEpoch == timeCurrent ? peer->outgoingBandwidth : bandwidthLimit);
			enet_peer_queue_outgoing_command(peer, command, nullptr, 0, 0);
		});
	}
}
}

bool enet_address_equal_endpoint(const ENetAddress& a, const ENetAddress& b)
{
	return a.port == b.port && std::memcmp(a.host, b.host, 16) == 0;
}

void enet_host_take_slot(ENetHost* host, ENetPeer* peer)
{
	// The slot on top of the stack is the one handed out.
	--host->freeSlotCount;
	ListInsert(ListEnd(host->activePeers), &peer->activeList);
}

void enet_host_release_slot(ENetHost* host, ENetPeer* peer)
{
	ListRemove(&peer->activeList);
	host->freeSlots[host->freeSlotCount++] = peer->incomingPeerID;
}

ENetHost* enet_host_create(const ENetAddress* address, size_t peerCount, size_t channelLimit,
                           uint32_t incomingBandwidth, uint32_t outgoingBandwidth, int* bindError)
{
	if (bindError)
	{
		*bindError = 0;
	}
	if (peerCount > ENET_HOST_MAXIMUM_PEERS)
	{
		return nullptr;
	}

	ENetSocket socket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
	if (int bound = address ? enet_socket_bind(socket, address) : 0; bound < 0)
	{
		if (bindError)
		{
			*bindError = bound;
		}
		enet_socket_destroy(socket);
		return nullptr;
	}

	auto* host = new (enet_malloc(sizeof(ENetHost))) ENetHost{};
	host->commands = static_cast<ENetProtocol*>(enet_malloc(sizeof(ENetProtocol) * ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS));
	host->peers = static_cast<ENetPeer*>(enet_malloc(peerCount * sizeof(ENetPeer)));
	host->freeSlots = static_cast<uint16_t*>(enet_malloc(peerCount * sizeof(uint16_t)));
	host->socket = socket;

	if (!address || enet_socket_get_address(socket, &host->address) < 0)
	{
		if (address)
		{
			host->address = *address;
		}
	}

	uint32_t seed = 0;
	std::memcpy(&seed, host->address.host + 12, sizeof(seed));
	seed += enet_random_seed();
	host->randomSeed = (seed << 16) | (seed >> 16);

	host->channelLimit = std::clamp<size_t>(channelLimit ? channelLimit : size_t(ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT),
	                                        ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT, ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT);
	host->incomingBandwidth = incomingBandwidth;
	host->outgoingBandwidth = outgoingBandwidth;
	host->mtu = ENET_HOST_DEFAULT_MTU;
	host->peerCount = peerCount;
	host->duplicatePeers = ENET_PROTOCOL_MAXIMUM_PEER_ID;
	host->maximumPacketSize = ENET_HOST_DEFAULT_MAXIMUM_PACKET_SIZE;
	host->maximumWaitingData = ENET_HOST_DEFAULT_MAXIMUM_WAITING_DATA;
	ListClear(host->dispatchQueue);
	ListClear(host->activePeers);
	ListClear(host->readyPeers);
	ListClear(host->changedPeers);
	for (ENetListNode& slot : host->wakeSlots)
	{
		ListClear(slot);
	}
	host->wokenUntil = enet_time_get();

	for (size_t i = 0; i < peerCount; ++i)
	{
		ENetPeer* peer = new (&host->peers[i]) ENetPeer{};
		peer->host = host;
		peer->incomingPeerID = static_cast<uint16_t>(i);
		peer->outgoingSessionID = 0xFF;
		peer->incomingSessionID = 0xFF;
		peer->state = ENET_PEER_STATE_DISCONNECTED;
		enet_peer_reset(peer);
		// Highest first, so the lowest free index is on top.
		host->freeSlots[i] = static_cast<uint16_t>(peerCount - 1 - i);
	}
	host->freeSlotCount = peerCount;
	return host;
}

void enet_host_destroy(ENetHost* host)
{
	if (!host)
	{
		return;
	}
	enet_socket_destroy(host->socket);
	while (!ListEmpty(host->activePeers))
	{
		enet_peer_reset(PeerOfActiveLink(ListBegin(host->activePeers)));
	}
	enet_free(host->freeSlots);
	enet_free(host->peers);
	enet_free(host->commands);
	host->~ENetHost();
	enet_free(host);
}

void enet_protocol_change_state(ENetPeer* peer, ENetPeerState state)
{
	if (state == ENET_PEER_STATE_CONNECTED || state == ENET_PEER_STATE_DISCONNECT_LATER)
	{
		enet_peer_on_connect(peer);
	}
	else
	{
		enet_peer_on_disconnect(peer);
	}
	peer->state = state;
}

void enet_protocol_dispatch_state(ENetHost* host, ENetPeer* peer, ENetPeerState state)
{
	enet_protocol_change_state(peer, state);
	if (!(peer->flags & ENET_PEER_FLAG_NEEDS_DISPATCH))
	{
		ListInsert(ListEnd(host->dispatchQueue), &peer->dispatchList);
		peer->flags |= ENET_PEER_FLAG_NEEDS_DISPATCH;
	}
}

void enet_protocol_notify_disconnect(ENetHost* host, ENetPeer* peer, ENetEvent* event)
{
	if (peer->state >= ENET_PEER_STATE_CONNECTION_PENDING)
	{
		host->recalculateBandwidthLimits = 1;
	}

	if (peer->state != ENET_PEER_STATE_CONNECTING && peer->state < ENET_PEER_STATE_CONNECTION_SUCCEEDED)
	{
		enet_peer_reset(peer);
	}
	else if (event)
	{
		event->type = ENET_EVENT_TYPE_DISCONNECT;
		event->peer = peer;
		event->data = 0;
		enet_peer_reset(peer);
	}
	else
	{
		peer->eventData = 0;
		enet_protocol_dispatch_state(host, peer, ENET_PEER_STATE_ZOMBIE);
	}
}

int enet_protocol_dispatch_incoming_commands(ENetHost* host, ENetEvent* event)
{
	while (!ListEmpty(host->dispatchQueue))
	{
		ENetPeer* peer = PeerOfDispatchLink(ListRemove(ListBegin(host->dispatchQueue)));
		peer->flags &= ~ENET_PEER_FLAG_NEEDS_DISPATCH;

		switch (peer->state)
		{
		case ENET_PEER_STATE_CONNECTION_PENDING:
		case ENET_PEER_STATE_CONNECTION_SUCCEEDED:
			enet_protocol_change_state(peer, ENET_PEER_STATE_CONNECTED);
			event->type = ENET_EVENT_TYPE_CONNECT;
			event->peer = peer;
			event->data = peer->eventData;
			return 1;

		case ENET_PEER_STATE_ZOMBIE:
			host->recalculateBandwidthLimits = 1;
			event->type = ENET_EVENT_TYPE_DISCONNECT;
			event->peer = peer;
			event->data = peer->eventData;
			enet_peer_reset(peer);
			return 1;

		case ENET_PEER_STATE_CONNECTED:
		{
			if (ListEmpty(peer->dispatchedCommands))
			{
				continue;
			}
			event->packet = enet_peer_receive(peer, &event->channelID);
			if (!event->packet)
			{
				continue;
			}
			event->type = ENET_EVENT_TYPE_RECEIVE;
			event->peer = peer;
			if (!ListEmpty(peer->dispatchedCommands))
			{
				peer->flags |= ENET_PEER_FLAG_NEEDS_DISPATCH;
				ListInsert(ListEnd(host->dispatchQueue), &peer->dispatchList);
			}
			return 1;
		}

		default:
			break;
		}
	}
	return 0;
}

void enet_host_bandwidth_throttle(ENetHost* host)
{
	uint32_t timeCurrent = enet_time_get();
	uint32_t elapsedTime = timeCurrent - host->bandwidthThrottleEpoch;
	if (elapsedTime < ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL)
	{
		return;
	}
	host->bandwidthThrottleEpoch = timeCurrent;
	if (host->connectedPeers == 0)
	{
		return;
	}
	ThrottleBandwidth(host, timeCurrent, elapsedTime);
}

void enet_host_flush(ENetHost* host)
{
	ServiceCork cork(host->socket);
	host->serviceTime = enet_time_get();
	enet_protocol_send_outgoing_commands(host, nullptr, false);
}

int enet_host_service(ENetHost* host, ENetEvent* event, uint32_t timeout)
{
	// An event already waiting is handed over without sending anything, so
	// it costs no cork (an owner takes one event per call).
	if (event)
	{
		event->type = ENET_EVENT_TYPE_NONE;
		event->peer = nullptr;
		event->packet = nullptr;
		switch (enet_protocol_dispatch_incoming_commands(host, event))
		{
		case 1:
			return 1;
		case -1:
			return -1;
		default:
			break;
		}
	}

	ServiceCork cork(host->socket);
	host->serviceTime = enet_time_get();
	uint32_t deadline = host->serviceTime + timeout;

	for (;;)
	{
		if (TimeDifference(host->serviceTime, host->bandwidthThrottleEpoch) >= ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL)
		{
			enet_host_bandwidth_throttle(host);
		}

		int result = enet_protocol_send_outgoing_commands(host, event, true);
		if (result != 0)
		{
			return result;
		}
		result = enet_protocol_receive_incoming_commands(host, event);
		if (result != 0)
		{
			return result;
		}
		result = enet_protocol_send_outgoing_commands(host, event, true);
		if (result != 0)
		{
			return result;
		}
		if (event)
		{
			result = enet_protocol_dispatch_incoming_commands(host, event);
			if (result != 0)
			{
				return result;
			}
		}

		// As ENet does: a service whose time is already up (a zero timeout)
		// ends without reading the clock again.
		if (TimeGreaterEqual(host->serviceTime, deadline))
		{
			return 0;
		}
		host->serviceTime = enet_time_get();
		if (TimeGreaterEqual(host->serviceTime, deadline))
		{
			return 0;
		}
		uint32_t condition = ENET_SOCKET_WAIT_RECEIVE | ENET_SOCKET_WAIT_INTERRUPT;
		if (enet_socket_wait(host->socket, &condition, TimeDifference(deadline, host->serviceTime)) != 0)
		{
			return -1;
		}
		if (!(condition & ENET_SOCKET_WAIT_RECEIVE))
		{
			return 0;
		}
		host->serviceTime = enet_time_get();
	}
}
}
