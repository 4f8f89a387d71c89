#pragma once

// The game channel's reliable-UDP transport: the ENet 1.3 protocol, written
// for this server. The wire format is ENet's own, so stock ENet clients
// connect to it; inside, every address is an IPv6 host (IPv4 peers held
// IPv4-mapped), every socket is a libuv handle on svNetwork (Socket.h),
// records come from pools, a host's send pass visits only the peers with
// something to send or a timer come due, and two hooks let the server refuse
// connects and summarise timeouts.
//
// It only accepts connections: there is no outgoing connect, no checksum and
// no compression. Datagrams flagged as compressed are dropped.
//
// Threads: a host and its peers belong to the thread that services them
// (svNetwork). Packets may be destroyed on any thread.

#include "enet/Socket.h"

#include <cstddef>
#include <cstdint>

namespace ky::enet
{
struct ENetHost;
struct ENetPeer;
struct ENetChannel;
struct ENetOutgoingCommand;

// Intrusive circular list link; an empty list is a sentinel pointing at
// itself.
struct ENetListNode
{
	ENetListNode* next = this;
	ENetListNode* previous = this;
};

enum ENetPacketFlag : uint32_t
{
	ENET_PACKET_FLAG_RELIABLE = 1 << 0,
	ENET_PACKET_FLAG_UNSEQUENCED = 1 << 1,
	// The packet points at the caller's bytes instead of a copy.
	ENET_PACKET_FLAG_NO_ALLOCATE = 1 << 2,
	ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT = 1 << 3,
	ENET_PACKET_FLAG_SENT = 1 << 8,
};

struct ENetPacket;
using ENetPacketFreeCallback = void (*)(ENetPacket*);

struct ENetPacket
{
	size_t referenceCount;
	uint32_t flags;
	uint8_t* data;
	size_t dataLength;
	// Runs when the packet is destroyed.
	ENetPacketFreeCallback freeCallback;
	void* userData;
};

enum ENetPeerState
{
	ENET_PEER_STATE_DISCONNECTED,
	ENET_PEER_STATE_CONNECTING,
	ENET_PEER_STATE_ACKNOWLEDGING_CONNECT,
	ENET_PEER_STATE_CONNECTION_PENDING,
	ENET_PEER_STATE_CONNECTION_SUCCEEDED,
	ENET_PEER_STATE_CONNECTED,
	ENET_PEER_STATE_DISCONNECT_LATER,
	ENET_PEER_STATE_DISCONNECTING,
	ENET_PEER_STATE_ACKNOWLEDGING_DISCONNECT,
	ENET_PEER_STATE_ZOMBIE,
};

enum ENetEventType
{
	ENET_EVENT_TYPE_NONE,
	ENET_EVENT_TYPE_CONNECT,
	ENET_EVENT_TYPE_DISCONNECT,
	ENET_EVENT_TYPE_RECEIVE,
};

struct ENetEvent
{
	ENetEventType type;
	ENetPeer* peer;
	uint8_t channelID;
	uint32_t data;
	ENetPacket* packet;
};

enum : uint32_t
{
	ENET_HOST_MAXIMUM_PEERS = 4095,
	ENET_HOST_DEFAULT_MTU = 1400,
	ENET_HOST_DEFAULT_MAXIMUM_PACKET_SIZE = 32 * 1024 * 1024,
	ENET_HOST_DEFAULT_MAXIMUM_WAITING_DATA = 32 * 1024 * 1024,
	ENET_HOST_BANDWIDTH_THROTTLE_INTERVAL = 1000,
	ENET_HOST_RECEIVE_BATCH = 256,
	ENET_HOST_RECEIVE_BUDGET_MS = 10,
	// Milliseconds a host's wheel of peer timers spans, one slot each.
	ENET_HOST_WAKE_SLOTS = 1024,

	ENET_PEER_DEFAULT_ROUND_TRIP_TIME = 500,
	ENET_PEER_DEFAULT_PACKET_THROTTLE = 32,
	ENET_PEER_PACKET_THROTTLE_SCALE = 32,
	ENET_PEER_PACKET_THROTTLE_COUNTER = 7,
	ENET_PEER_PACKET_THROTTLE_ACCELERATION = 2,
	ENET_PEER_PACKET_THROTTLE_DECELERATION = 2,
	ENET_PEER_PACKET_THROTTLE_INTERVAL = 5000,
	ENET_PEER_PACKET_LOSS_SCALE = 1 << 16,
	ENET_PEER_PACKET_LOSS_INTERVAL = 10000,
	ENET_PEER_WINDOW_SIZE_SCALE = 64 * 1024,
	ENET_PEER_TIMEOUT_LIMIT = 32,
	ENET_PEER_TIMEOUT_MINIMUM = 5000,
	ENET_PEER_TIMEOUT_MAXIMUM = 30000,
	ENET_PEER_PING_INTERVAL = 500,
	ENET_PEER_UNSEQUENCED_WINDOWS = 64,
	ENET_PEER_UNSEQUENCED_WINDOW_SIZE = 1024,
	ENET_PEER_FREE_UNSEQUENCED_WINDOWS = 32,
	ENET_PEER_RELIABLE_WINDOWS = 16,
	ENET_PEER_RELIABLE_WINDOW_SIZE = 0x1000,
	ENET_PEER_FREE_RELIABLE_WINDOWS = 8,
	// A first retransmission never comes sooner than this.
	ENET_PEER_MINIMUM_RETRANSMISSION_TIMEOUT = 35,
};

struct ENetChannel
{
	uint16_t outgoingReliableSequenceNumber;
	uint16_t outgoingUnreliableSequenceNumber;
	uint16_t usedReliableWindows;
	uint16_t reliableWindows[ENET_PEER_RELIABLE_WINDOWS];
	uint16_t incomingReliableSequenceNumber;
	uint16_t incomingUnreliableSequenceNumber;
	ENetListNode incomingReliableCommands;
	ENetListNode incomingUnreliableCommands;
};

enum ENetPeerFlag : uint16_t
{
	ENET_PEER_FLAG_NEEDS_DISPATCH = 1 << 0,
};

struct ENetPeer
{
	// In the host's dispatch queue; in the host's list of peers in use.
	ENetListNode dispatchList;
	ENetListNode activeList;
	// In the host's ready list while the peer may have something to send;
	// otherwise, while it is in use, in the slot of the host's wheel of
	// `wakeTime`, the first time a timer of its (a retransmission, a ping)
	// comes due.
	ENetListNode readyList;
	ENetListNode wakeList;
	uint32_t wakeTime;
	// In the host's list of peers whose round-trip time or variance changed
	// since its owner last took them.
	ENetListNode changedList;
	ENetHost* host;
	uint16_t outgoingPeerID;
	uint16_t incomingPeerID;
	uint32_t connectID;
	uint8_t outgoingSessionID;
	uint8_t incomingSessionID;
	ENetAddress address;
	void* data;
	ENetPeerState state;
	ENetChannel* channels;
	size_t channelCount;
	uint32_t incomingBandwidth;
	uint32_t outgoingBandwidth;
	uint32_t incomingBandwidthThrottleEpoch;
	uint32_t outgoingBandwidthThrottleEpoch;
	uint32_t incomingDataTotal;
	uint32_t outgoingDataTotal;
	uint32_t lastSendTime;
	uint32_t lastReceiveTime;
	uint32_t nextTimeout;
	uint32_t earliestTimeout;
	uint32_t packetLossEpoch;
	uint32_t packetsSent;
	uint32_t packetsLost;
	uint32_t packetLoss;
	uint32_t packetLossVariance;
	uint32_t packetThrottle;
	uint32_t packetThrottleLimit;
	uint32_t packetThrottleCounter;
	uint32_t packetThrottleEpoch;
	uint32_t packetThrottleAcceleration;
	uint32_t packetThrottleDeceleration;
	uint32_t packetThrottleInterval;
	uint32_t pingInterval;
	uint32_t timeoutLimit;
	uint32_t timeoutMinimum;
	uint32_t timeoutMaximum;
	// The throttle's reference values and what was seen since the last
	// renewal of them.
	uint32_t lastRoundTripTime;
	uint32_t lowestRoundTripTime;
	uint32_t lastRoundTripTimeVariance;
	uint32_t highestRoundTripTimeVariance;
	uint32_t roundTripTime;
	uint32_t roundTripTimeVariance;
	uint32_t mtu;
	uint32_t windowSize;
	uint32_t reliableDataInTransit;
	// The bytes of reliable packets queued to the peer and not yet
	// acknowledged, sent or not: what a peer that stops reading makes the
	// host keep for it.
	uint64_t reliableDataWaiting;
	uint16_t outgoingReliableSequenceNumber;
	ENetListNode acknowledgements;
	ENetListNode sentReliableCommands;
	ENetListNode sentUnreliableCommands;
	ENetListNode outgoingReliableCommands;
	ENetListNode outgoingUnreliableCommands;
	ENetListNode dispatchedCommands;
	uint16_t flags;
	// 1/256 ms below roundTripTime and roundTripTimeVariance.
	uint8_t roundTripTimeRemainder;
	uint8_t roundTripTimeVarianceRemainder;
	uint16_t incomingUnsequencedGroup;
	uint16_t outgoingUnsequencedGroup;
	// Commands queued so far: each outgoing command's place in its peer's
	// queue order.
	uint32_t queuedCommands;
	uint32_t unsequencedWindow[ENET_PEER_UNSEQUENCED_WINDOW_SIZE / 32];
	uint32_t eventData;
	size_t totalWaitingData;
};

// Consumes a received datagram (host->receivedData) before it is parsed:
// 1 consumed, 0 not, -1 error.
using ENetInterceptCallback = int (*)(ENetHost* host, ENetEvent* event);
// Called just before a peer is dropped because `command` went
// unacknowledged too long; `earliestTimeoutDelta` is the peer's earliest
// timeout minus the service time.
using ENetTimeoutHook = void (*)(ENetHost* host, ENetPeer* peer, ENetOutgoingCommand* command,
                                 uint32_t earliestTimeoutDelta);
// Asked for each CONNECT that passed the protocol's checks; false ignores
// it: no answer, no peer slot.
using ENetConnectGate = bool (*)(ENetHost* host, const ENetAddress& from, uint32_t data);

inline constexpr size_t ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS = 32;
inline constexpr size_t ENET_HOST_BUFFER_MAXIMUM = 1 + 2 * ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS;

union ENetProtocol;

struct ENetHost
{
	ENetSocket socket;
	ENetAddress address;
	uint32_t incomingBandwidth;
	uint32_t outgoingBandwidth;
	uint32_t bandwidthThrottleEpoch;
	uint32_t mtu;
	uint32_t randomSeed;
	int recalculateBandwidthLimits;
	ENetPeer* peers;
	size_t peerCount;
	size_t channelLimit;
	uint32_t serviceTime;
	ENetListNode dispatchQueue;
	// Peers not disconnected, so that a CONNECT never walks free slots.
	ENetListNode activePeers;
	// The peers a send pass visits (ENetPeer::readyList), and the wheel on
	// which the others wait for their timers: slot t % ENET_HOST_WAKE_SLOTS
	// holds the peers due at t, or a whole number of turns later. The wheel
	// has been swept up to `wokenUntil`.
	ENetListNode readyPeers;
	ENetListNode wakeSlots[ENET_HOST_WAKE_SLOTS];
	uint32_t wokenUntil;
	ENetListNode changedPeers;
	// Slots free for a CONNECT, lowest index on top.
	uint16_t* freeSlots;
	size_t freeSlotCount;
	int continueSending;
	size_t packetSize;
	uint16_t headerFlags;
	ENetProtocol* commands;
	size_t commandCount;
	ENetBuffer buffers[ENET_HOST_BUFFER_MAXIMUM];
	size_t bufferCount;
	// Holds the longest datagram of the channel whole: out-of-band ones run
	// to the send limit, past ENet's own MTU.
	uint8_t packetData[ENET_SOCKET_MAXIMUM_DATAGRAM];
	uint8_t headerData[4];
	ENetAddress receivedAddress;
	uint8_t* receivedData;
	size_t receivedDataLength;
	uint32_t totalSentData;
	uint32_t totalSentPackets;
	uint32_t totalReceivedData;
	uint32_t totalReceivedPackets;
	// Peers the send passes visited: what a host's service costs follows it.
	uint64_t totalPeerVisits;
	ENetInterceptCallback intercept;
	size_t connectedPeers;
	size_t bandwidthLimitedPeers;
	size_t duplicatePeers;
	size_t maximumPacketSize;
	size_t maximumWaitingData;
	ENetTimeoutHook timeoutHook;
	ENetConnectGate connectGate;
};

// Null when more than ENET_HOST_MAXIMUM_PEERS are asked for or the socket
// cannot be created or bound; bindError, when given, then takes the bind's
// negative error (0 when the bind was not the cause).
ENetHost* enet_host_create(const ENetAddress* address, size_t peerCount, size_t channelLimit,
                           uint32_t incomingBandwidth, uint32_t outgoingBandwidth, int* bindError = nullptr);
void enet_host_destroy(ENetHost* host);
// 1 with an event, 0 without, -1 on a socket error. Never blocks.
int enet_host_service(ENetHost* host, ENetEvent* event, uint32_t timeout);
void enet_host_flush(ENetHost* host);
// A peer whose round-trip time or variance (in whole milliseconds) changed
// since the last call took it, or null; each such peer once.
ENetPeer* enet_host_take_changed_peer(ENetHost* host);

ENetPacket* enet_packet_create(const void* data, size_t dataLength, uint32_t flags);
void enet_packet_destroy(ENetPacket* packet);

// 0, or -1 when refused (not connected, no such channel, too large); a
// refused packet stays the caller's.
int enet_peer_send(ENetPeer* peer, uint8_t channelID, ENetPacket* packet);
ENetPacket* enet_peer_receive(ENetPeer* peer, uint8_t* channelID);
void enet_peer_ping(ENetPeer* peer);
void enet_peer_reset(ENetPeer* peer);
void enet_peer_disconnect(ENetPeer* peer, uint32_t data);
void enet_peer_disconnect_later(ENetPeer* peer, uint32_t data);
void enet_peer_throttle_configure(ENetPeer* peer, uint32_t interval, uint32_t acceleration, uint32_t deceleration);
// 0 keeps the default of that value.
void enet_peer_timeout(ENetPeer* peer, uint32_t timeoutLimit, uint32_t timeoutMinimum, uint32_t timeoutMaximum);
}
