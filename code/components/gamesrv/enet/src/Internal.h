#pragma once

// What the ENet sources share among themselves.

#include "List.h"
#include "enet/Commands.h"

#include <cstdint>

namespace ky::enet
{
inline constexpr uint32_t kTimeOverflow = 86400000;

inline bool TimeLess(uint32_t a, uint32_t b)
{
	return a - b >= kTimeOverflow;
}

inline bool TimeGreaterEqual(uint32_t a, uint32_t b)
{
	return !TimeLess(a, b);
}

inline uint32_t TimeDifference(uint32_t a, uint32_t b)
{
	return a - b >= kTimeOverflow ? b - a : a - b;
}

// The heap, for packet data, channels, fragment maps, hosts and peers;
// aborts when it cannot serve.
void* enet_malloc(size_t size);
void enet_free(void* memory);

// Records from their pools; constructed zeroed.
ENetOutgoingCommand* NewOutgoingCommand();
void DeleteOutgoingCommand(ENetOutgoingCommand* command);
ENetIncomingCommand* NewIncomingCommand();
void DeleteIncomingCommand(ENetIncomingCommand* command);
ENetAcknowledgement* NewAcknowledgement();
void DeleteAcknowledgement(ENetAcknowledgement* acknowledgement);

// Drops one reference; the last destroys the packet (marked sent when
// `sent`).
void ReleasePacket(ENetPacket* packet, bool sent);

void enet_peer_reset_queues(ENetPeer* peer);
void enet_peer_on_connect(ENetPeer* peer);
void enet_peer_on_disconnect(ENetPeer* peer);
void enet_peer_setup_outgoing_command(ENetPeer* peer, ENetOutgoingCommand* command);
ENetOutgoingCommand* enet_peer_queue_outgoing_command(ENetPeer* peer, const ENetProtocol& command, ENetPacket* packet,
                                                      uint32_t offset, uint16_t length);
ENetAcknowledgement* enet_peer_queue_acknowledgement(ENetPeer* peer, const ENetProtocol& command, uint16_t sentTime);
// Null on an error that must drop the datagram; a command discarded as a
// duplicate or out of window is not an error.
bool enet_peer_queue_incoming_command(ENetPeer* peer, const ENetProtocol& command, const void* data,
                                      size_t dataLength, uint32_t flags, uint32_t fragmentCount,
                                      ENetIncomingCommand** queued);
void enet_peer_dispatch_incoming_reliable_commands(ENetPeer* peer, ENetChannel* channel);
void enet_peer_dispatch_incoming_unreliable_commands(ENetPeer* peer, ENetChannel* channel);
// Folds a round-trip sample into the peer's throttle and estimates.
void enet_peer_update_round_trip_time(ENetPeer* peer, uint32_t sample);
// The first retransmission timeout of a reliable command.
uint32_t enet_peer_retransmission_timeout(const ENetPeer* peer);

void enet_protocol_change_state(ENetPeer* peer, ENetPeerState state);
void enet_protocol_dispatch_state(ENetHost* host, ENetPeer* peer, ENetPeerState state);
void enet_protocol_notify_disconnect(ENetHost* host, ENetPeer* peer, ENetEvent* event);
int enet_protocol_dispatch_incoming_commands(ENetHost* host, ENetEvent* event);
int enet_protocol_receive_incoming_commands(ENetHost* host, ENetEvent* event);
int enet_protocol_send_outgoing_commands(ENetHost* host, ENetEvent* event, bool checkForTimeouts);
// Parses host->receivedData from host->receivedAddress.
int enet_protocol_handle_incoming_commands(ENetHost* host, ENetEvent* event);

// Which peers a send pass visits (Schedule.cpp). A peer is marked ready
// whenever something is queued for it or a datagram of its is taken; a
// visit settles it back on the ready list while it still has work, or on
// the wheel until its next timer; the sweep at each pass's start makes the
// peers whose timers have come ready; a reset takes it off both.
void enet_peer_mark_ready(ENetPeer* peer);
void enet_peer_settle(ENetHost* host, ENetPeer* peer);
void enet_host_wake_due_peers(ENetHost* host);
void enet_peer_unschedule(ENetPeer* peer);
void enet_peer_mark_round_trip_changed(ENetPeer* peer);

void enet_host_bandwidth_throttle(ENetHost* host);
// The peer slot leaves or rejoins the host's free slots.
void enet_host_take_slot(ENetHost* host, ENetPeer* peer);
void enet_host_release_slot(ENetHost* host, ENetPeer* peer);

inline ENetPeer* PeerOfActiveLink(ENetListNode* node)
{
	return reinterpret_cast<ENetPeer*>(reinterpret_cast<std::byte*>(node) - offsetof(ENetPeer, activeList));
}

inline ENetPeer* PeerOfDispatchLink(ENetListNode* node)
{
	return reinterpret_cast<ENetPeer*>(reinterpret_cast<std::byte*>(node) - offsetof(ENetPeer, dispatchList));
}

inline ENetPeer* PeerOfReadyLink(ENetListNode* node)
{
	return reinterpret_cast<ENetPeer*>(reinterpret_cast<std::byte*>(node) - offsetof(ENetPeer, readyList));
}

inline ENetPeer* PeerOfWakeLink(ENetListNode* node)
{
	return reinterpret_cast<ENetPeer*>(reinterpret_cast<std::byte*>(node) - offsetof(ENetPeer, wakeList));
}

inline ENetPeer* PeerOfChangedLink(ENetListNode* node)
{
	return reinterpret_cast<ENetPeer*>(reinterpret_cast<std::byte*>(node) - offsetof(ENetPeer, changedList));
}

// Window arithmetic of the reliable sequence numbers.
inline uint16_t ReliableWindowOf(uint16_t sequence, uint16_t current)
{
	uint16_t window = sequence / ENET_PEER_RELIABLE_WINDOW_SIZE;
	if (sequence < current)
	{
		window += ENET_PEER_RELIABLE_WINDOWS;
	}
	return window;
}

// Whether `sequence` lies in the windows a peer still takes from, given the
// channel's current incoming sequence.
inline bool InReceiveWindow(uint16_t sequence, uint16_t current)
{
	uint16_t window = ReliableWindowOf(sequence, current);
	uint16_t currentWindow = current / ENET_PEER_RELIABLE_WINDOW_SIZE;
	return window >= currentWindow && window < currentWindow + ENET_PEER_FREE_RELIABLE_WINDOWS - 1;
}
}
