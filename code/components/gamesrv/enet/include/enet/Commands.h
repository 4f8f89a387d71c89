#pragma once

// ENet 1.3's wire commands and the records that carry them through a peer's
// queues. All multi-byte wire fields are big-endian.

#include "enet/Enet.h"

#include <cstddef>
#include <cstdint>

namespace ky::enet
{
enum ENetProtocolCommand : uint8_t
{
	ENET_PROTOCOL_COMMAND_NONE = 0,
	ENET_PROTOCOL_COMMAND_ACKNOWLEDGE = 1,
	ENET_PROTOCOL_COMMAND_CONNECT = 2,
	ENET_PROTOCOL_COMMAND_VERIFY_CONNECT = 3,
	ENET_PROTOCOL_COMMAND_DISCONNECT = 4,
	ENET_PROTOCOL_COMMAND_PING = 5,
	ENET_PROTOCOL_COMMAND_SEND_RELIABLE = 6,
	ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE = 7,
	ENET_PROTOCOL_COMMAND_SEND_FRAGMENT = 8,
	ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED = 9,
	ENET_PROTOCOL_COMMAND_BANDWIDTH_LIMIT = 10,
	ENET_PROTOCOL_COMMAND_THROTTLE_CONFIGURE = 11,
	ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT = 12,
	ENET_PROTOCOL_COMMAND_COUNT = 13,
	ENET_PROTOCOL_COMMAND_MASK = 0x0F,

	ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE = 1 << 7,
	ENET_PROTOCOL_COMMAND_FLAG_UNSEQUENCED = 1 << 6,
};

enum : uint16_t
{
	ENET_PROTOCOL_HEADER_FLAG_COMPRESSED = 1 << 14,
	ENET_PROTOCOL_HEADER_FLAG_SENT_TIME = 1 << 15,
	ENET_PROTOCOL_HEADER_FLAG_MASK = ENET_PROTOCOL_HEADER_FLAG_COMPRESSED | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME,
	ENET_PROTOCOL_HEADER_SESSION_MASK = 3 << 12,
	ENET_PROTOCOL_HEADER_SESSION_SHIFT = 12,
};

enum : uint32_t
{
	ENET_PROTOCOL_MINIMUM_MTU = 576,
	ENET_PROTOCOL_MAXIMUM_MTU = 4096,
	ENET_PROTOCOL_MINIMUM_WINDOW_SIZE = 4096,
	ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE = 65536,
	ENET_PROTOCOL_MINIMUM_CHANNEL_COUNT = 1,
	ENET_PROTOCOL_MAXIMUM_CHANNEL_COUNT = 255,
	ENET_PROTOCOL_MAXIMUM_PEER_ID = 0xFFF,
	ENET_PROTOCOL_MAXIMUM_FRAGMENT_COUNT = 1024 * 1024,
};

#pragma pack(push, 1)
struct ENetProtocolHeader
{
	uint16_t peerID;
	uint16_t sentTime;
};

struct ENetProtocolCommandHeader
{
	uint8_t command;
	uint8_t channelID;
	uint16_t reliableSequenceNumber;
};

struct ENetProtocolAcknowledge
{
	ENetProtocolCommandHeader header;
	uint16_t receivedReliableSequenceNumber;
	uint16_t receivedSentTime;
};

struct ENetProtocolConnect
{
	ENetProtocolCommandHeader header;
	uint16_t outgoingPeerID;
	uint8_t incomingSessionID;
	uint8_t outgoingSessionID;
	uint32_t mtu;
	uint32_t windowSize;
	uint32_t channelCount;
	uint32_t incomingBandwidth;
	uint32_t outgoingBandwidth;
	uint32_t packetThrottleInterval;
	uint32_t packetThrottleAcceleration;
	uint32_t packetThrottleDeceleration;
	uint32_t connectID;
	uint32_t data;
};

struct ENetProtocolVerifyConnect
{
	ENetProtocolCommandHeader header;
	uint16_t outgoingPeerID;
	uint8_t incomingSessionID;
	uint8_t outgoingSessionID;
	uint32_t mtu;
	uint32_t windowSize;
	uint32_t channelCount;
	uint32_t incomingBandwidth;
	uint32_t outgoingBandwidth;
	uint32_t packetThrottleInterval;
	uint32_t packetThrottleAcceleration;
	uint32_t packetThrottleDeceleration;
	uint32_t connectID;
};

struct ENetProtocolBandwidthLimit
{
	ENetProtocolCommandHeader header;
	uint32_t incomingBandwidth;
	uint32_t outgoingBandwidth;
};

struct ENetProtocolThrottleConfigure
{
	ENetProtocolCommandHeader header;
	uint32_t packetThrottleInterval;
	uint32_t packetThrottleAcceleration;
	uint32_t packetThrottleDeceleration;
};

struct ENetProtocolDisconnect
{
	ENetProtocolCommandHeader header;
	uint32_t data;
};

struct ENetProtocolPing
{
	ENetProtocolCommandHeader header;
};

struct ENetProtocolSendReliable
{
	ENetProtocolCommandHeader header;
	uint16_t dataLength;
};

struct ENetProtocolSendUnreliable
{
	ENetProtocolCommandHeader header;
	uint16_t unreliableSequenceNumber;
	uint16_t dataLength;
};

struct ENetProtocolSendUnsequenced
{
	ENetProtocolCommandHeader header;
	uint16_t unsequencedGroup;
	uint16_t dataLength;
};

struct ENetProtocolSendFragment
{
	ENetProtocolCommandHeader header;
	uint16_t startSequenceNumber;
	uint16_t dataLength;
	uint32_t fragmentCount;
	uint32_t fragmentNumber;
	uint32_t totalLength;
	uint32_t fragmentOffset;
};

union ENetProtocol
{
	ENetProtocolCommandHeader header;
	ENetProtocolAcknowledge acknowledge;
	ENetProtocolConnect connect;
	ENetProtocolVerifyConnect verifyConnect;
	ENetProtocolDisconnect disconnect;
	ENetProtocolPing ping;
	ENetProtocolSendReliable sendReliable;
	ENetProtocolSendUnreliable sendUnreliable;
	ENetProtocolSendUnsequenced sendUnsequenced;
	ENetProtocolSendFragment sendFragment;
	ENetProtocolBandwidthLimit bandwidthLimit;
	ENetProtocolThrottleConfigure throttleConfigure;
};
#pragma pack(pop)

// The wire size of each command, by command number; 0 for none.
inline constexpr size_t kCommandSizes[ENET_PROTOCOL_COMMAND_COUNT] = {
	0,
	sizeof(ENetProtocolAcknowledge),
	sizeof(ENetProtocolConnect),
	sizeof(ENetProtocolVerifyConnect),
	sizeof(ENetProtocolDisconnect),
	sizeof(ENetProtocolPing),
	sizeof(ENetProtocolSendReliable),
	sizeof(ENetProtocolSendUnreliable),
	sizeof(ENetProtocolSendFragment),
	sizeof(ENetProtocolSendUnsequenced),
	sizeof(ENetProtocolBandwidthLimit),
	sizeof(ENetProtocolThrottleConfigure),
	sizeof(ENetProtocolSendFragment),
};
static_assert(sizeof(ENetProtocolConnect) == 48 && sizeof(ENetProtocolVerifyConnect) == 44 &&
              sizeof(ENetProtocolSendFragment) == 24);

inline size_t enet_protocol_command_size(uint8_t command)
{
	return kCommandSizes[command & ENET_PROTOCOL_COMMAND_MASK];
}

struct ENetAcknowledgement
{
	ENetListNode acknowledgementList;
	uint32_t sentTime;
	ENetProtocol command;
};

struct ENetOutgoingCommand
{
	ENetListNode outgoingCommandList;
	uint16_t reliableSequenceNumber;
	uint16_t unreliableSequenceNumber;
	uint32_t sentTime;
	uint32_t roundTripTimeout;
	uint32_t roundTripTimeoutLimit;
	uint32_t fragmentOffset;
	uint16_t fragmentLength;
	uint16_t sendAttempts;
	// Its place among the commands queued to its peer (the peer's
	// queuedCommands when it was queued).
	uint32_t queuedOrder;
	ENetProtocol command;
	ENetPacket* packet;
};

struct ENetIncomingCommand
{
	ENetListNode incomingCommandList;
	uint16_t reliableSequenceNumber;
	uint16_t unreliableSequenceNumber;
	ENetProtocol command;
	uint32_t fragmentCount;
	uint32_t fragmentsRemaining;
	uint32_t* fragments;
	ENetPacket* packet;
};

// Each record's list link is its first member, so a link is its record.
static_assert(offsetof(ENetOutgoingCommand, outgoingCommandList) == 0 &&
              offsetof(ENetIncomingCommand, incomingCommandList) == 0 &&
              offsetof(ENetAcknowledgement, acknowledgementList) == 0);

template<typename T>
T* enet_record_of(ENetListNode* node)
{
	return reinterpret_cast<T*>(node);
}

inline ENetOutgoingCommand* enet_outgoing_of(ENetListNode* node)
{
	return enet_record_of<ENetOutgoingCommand>(node);
}
}
