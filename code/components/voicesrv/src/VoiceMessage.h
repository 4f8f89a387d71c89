#pragma once

// Message records: a reference-counted envelope around one protobuf message
// of the Mumble protocol, and the TCP frame form of it: a 6-byte header
// (type, then body length, both big-endian) and the body. What each type
// supports is one row of the message table in VoiceMessage.cpp.

#include "Mumble.pb.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace ky
{
enum VoiceMessageType : int32_t
{
	kMsgVersion = 0,
	kMsgUDPTunnel = 1,
	kMsgAuthenticate = 2,
	kMsgPing = 3,
	kMsgReject = 4,
	kMsgServerSync = 5,
	kMsgChannelRemove = 6,
	kMsgChannelState = 7,
	kMsgUserRemove = 8,
	kMsgUserState = 9,
	kMsgBanList = 10,
	kMsgTextMessage = 11,
	kMsgPermissionDenied = 12,
	kMsgACL = 13,
	kMsgQueryUsers = 14,
	kMsgCryptSetup = 15,
	kMsgContextActionModify = 16,
	kMsgContextAction = 17,
	kMsgUserList = 18,
	kMsgVoiceTarget = 19,
	kMsgPermissionQuery = 20,
	kMsgCodecVersion = 21,
	kMsgUserStats = 22,
	kMsgRequestBlob = 23,
	kMsgServerConfig = 24,
};

constexpr size_t kFrameHeaderSize = 6;
constexpr size_t kMaxFrameSize = 8192;
constexpr size_t kMaxBodySize = kMaxFrameSize - kFrameHeaderSize;

struct VoiceMessage
{
	int32_t type = 0;
	int32_t refCount = 1;
	std::unique_ptr<google::protobuf::MessageLite> payload;
};

// The payload as its generated class; the caller knows the type.
template<typename T>
T& PayloadOf(VoiceMessage* message)
{
	return *static_cast<T*>(message->payload.get());
}

VoiceMessage* CreateMessage(int32_t type);
VoiceMessage* CreateBanListMessage();
VoiceMessage* CreateTunnelMessage(const uint8_t* bytes, size_t length);
void RetainMessage(VoiceMessage* message);
// Drops one reference; the last frees the record.
void ReleaseMessage(VoiceMessage* message);

// Writes one frame into a buffer of kMaxFrameSize bytes: its length, or 0.
size_t WriteMessageFrame(VoiceMessage* message, uint8_t* buffer);

// A complete frame of at most kMaxFrameSize bytes: a new record, or null.
VoiceMessage* ReadMessageFrame(const uint8_t* frame, size_t length);

// The frame's big-endian body length; the caller has at least 6 bytes.
uint32_t FrameBodyLength(const uint8_t* header);

void AddBanListEntry(VoiceMessage* message, const std::array<uint8_t, 16>& address, uint32_t mask,
                     const std::string& name, const std::string& hash, const std::string& reason,
                     const std::string& start, uint32_t duration);

struct BanListEntry
{
	std::array<uint8_t, 16> address{};
	uint32_t mask = 0;
	std::string name;
	std::string hash;
	std::string reason;
	std::string start;
	uint32_t duration = 0;
};

BanListEntry ReadBanListEntry(VoiceMessage* message, int index);
}
