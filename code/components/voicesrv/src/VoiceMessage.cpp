/*
 * Makes, counts, frees, writes and reads the records that carry one Mumble message each. A
 * constant table decides per type whether a payload can be made, read or written, and the
 * functions consult it instead of switching on the type. Records start with one reference, whether
 * built here for sending or parsed from a frame, and end in ReleaseMessage. Tunnelled voice is the
 * exception to the protobuf path: its frame body is the raw packet in both directions.
 */
#include "VoiceMessage.h"

#include "VoiceLog.h"

#include <cstring>

namespace ky
{
namespace
{
using PayloadFactory = google::protobuf::MessageLite* (*)();

template<typename T>
google::protobuf::MessageLite* MakePayload()
{
	return new T();
}

// CreateMessage goes by create and ReadMessageFrame by payload, so a type can be readable from the
// network and still be refused to callers of CreateMessage.
struct MessageTypeRow
{
	int32_t type;
	// Null: CreateMessage makes no payload for the type.
	PayloadFactory create;
	// The type a payload of its own can be read into and freed.
	PayloadFactory payload;
	bool readable;
	bool writable;
};

// One row per Mumble message type this server knows; a type without a row
// is neither made, read nor written. BanList gets its payload from
// CreateBanListMessage only; ServerConfig is never read from a client.
constexpr MessageTypeRow kMessageTypes[] = {
	{kMsgVersion, &MakePayload<MumbleProto::Version>, &MakePayload<MumbleProto::Version>, true, true},
	{kMsgUDPTunnel, &MakePayload<MumbleProto::UDPTunnel>, &MakePayload<MumbleProto::UDPTunnel>, true, true},
	{kMsgAuthenticate, &MakePayload<MumbleProto::Authenticate>, &MakePayload<MumbleProto::Authenticate>, true, true},
	{kMsgPing, &MakePayload<MumbleProto::Ping>, &MakePayload<MumbleProto::Ping>, true, true},
	{kMsgReject, &MakePayload<MumbleProto::Reject>, &MakePayload<MumbleProto::Reject>, true, true},
	{kMsgServerSync, &MakePayload<MumbleProto::ServerSync>, &MakePayload<MumbleProto::ServerSync>, true, true},
	{kMsgChannelRemove, &MakePayload<MumbleProto::ChannelRemove>, &MakePayload<MumbleProto::ChannelRemove>, true, true},
	{kMsgChannelState, &MakePayload<MumbleProto::ChannelState>, &MakePayload<MumbleProto::ChannelState>, true, true},
	{kMsgUserRemove, &MakePayload<MumbleProto::UserRemove>, &MakePayload<MumbleProto::UserRemove>, true, true},
	{kMsgUserState, &MakePayload<MumbleProto::UserState>, &MakePayload<MumbleProto::UserState>, true, true},
	{kMsgBanList, nullptr, &MakePayload<MumbleProto::BanList>, true, true},
	{kMsgTextMessage, &MakePayload<MumbleProto::TextMessage>, &MakePayload<MumbleProto::TextMessage>, true, true},
	{kMsgPermissionDenied, &MakePayload<MumbleProto::PermissionDenied>, &MakePayload<MumbleProto::PermissionDenied>,
	 true, true},
	{kMsgCryptSetup, &MakePayload<MumbleProto::CryptSetup>, &MakePayload<MumbleProto::CryptSetup>, true, true},
	{kMsgUserList, &MakePayload<MumbleProto::UserList>, &MakePayload<MumbleProto::UserList>, true, true},
	{kMsgVoiceTarget, &MakePayload<MumbleProto::VoiceTarget>, &MakePayload<MumbleProto::VoiceTarget>, true, true},
	{kMsgPermissionQuery, &MakePayload<MumbleProto::PermissionQuery>, &MakePayload<MumbleProto::PermissionQuery>,
	 true, true},
	{kMsgCodecVersion, &MakePayload<MumbleProto::CodecVersion>, &MakePayload<MumbleProto::CodecVersion>, true, true},
	{kMsgUserStats, &MakePayload<MumbleProto::UserStats>, &MakePayload<MumbleProto::UserStats>, true, true},
	{kMsgServerConfig, &MakePayload<MumbleProto::ServerConfig>, &MakePayload<MumbleProto::ServerConfig>, false, true},
};

const MessageTypeRow* FindType(int32_t type)
{
	for (const auto& row : kMessageTypes)
	{
		if (row.type == type)
		{
			return &row;
		}
	}
	return nullptr;
}

// Takes ownership of the payload, which may be null; the new record holds one reference, the
// caller's.
VoiceMessage* NewRecord(int32_t type, google::protobuf::MessageLite* payload)
{
	auto* message = new VoiceMessage();
	message->type = type;
	message->payload.reset(payload);
	return message;
}
}

VoiceMessage* CreateMessage(int32_t type)
{
	const auto* row = FindType(type);
	if (!row || !row->create)
	{
		VOICE_LOG_WARN("Msg_create: Unsupported message %d", type);
		// Still a record, never null, but without a payload: PayloadOf must not be used on it, and
		// WriteMessageFrame answers 0 for it. CreateMessage(kMsgBanList) ends here too, as its row
		// has no create function.
		return NewRecord(type, nullptr);
	}
	return NewRecord(type, row->create());
}

VoiceMessage* CreateBanListMessage()
{
	return NewRecord(kMsgBanList, new MumbleProto::BanList());
}

VoiceMessage* CreateTunnelMessage(const uint8_t* bytes, size_t length)
{
	auto* tunnel = new MumbleProto::UDPTunnel();
	// Copies the bytes into the payload, so the caller's buffer may be reused once this returns.
	tunnel->set_packet(reinterpret_cast<const char*>(bytes), length);
	return NewRecord(kMsgUDPTunnel, tunnel);
}

void RetainMessage(VoiceMessage* message)
{
	// A plain integer, not an atomic: callers must keep retains and releases of one record from
	// running at the same time.
	message->refCount++;
}

void ReleaseMessage(VoiceMessage* message)
{
	if (message->refCount > 1)
	{
		message->refCount--;
		return;
	}
	// The row only decides whether to warn. The record is deleted either way, and its unique_ptr
	// frees the payload with it.
	const auto* row = FindType(message->type);
	if (!row)
	{
		VOICE_LOG_WARN("Msg_free: Unsupported message %d", message->type);
	}
	delete message;
}

uint32_t FrameBodyLength(const uint8_t* header)
{
	// Each byte is widened to uint32_t before its shift, since a promoted int would overflow into
	// the sign bit for a first byte of 0x80 or more. The bytes 00 00 01 2C give 256 + 44 = 300.
	return (uint32_t(header[2]) << 24) | (uint32_t(header[3]) << 16) | (uint32_t(header[4]) << 8) | header[5];
}

// Puts the body behind the space kept for the header, then fills in the header once the length is
// known. The message keeps its reference whether or not the write succeeds. A result of 0 means
// that there is nothing to send.
size_t WriteMessageFrame(VoiceMessage* message, uint8_t* buffer)
{
	VOICE_LOG_DEBUG("To net: msg type %d", message->type);
	const auto* row = FindType(message->type);
	if (!row || !row->writable || !message->payload)
	{
		VOICE_LOG_WARN("Msg_MessageToNetwork: Unsupported message %d", message->type);
		return 0;
	}

	size_t bodyLength;
	uint8_t* body = buffer + kFrameHeaderSize;
	if (message->type == kMsgUDPTunnel)
	{
		// The packet goes out as it is, without the protobuf field tag and length that serialising
		// UDPTunnel would add.
		const auto& packet = PayloadOf<MumbleProto::UDPTunnel>(message).packet();
		bodyLength = packet.size();
		if (bodyLength > kMaxBodySize)
		{
			VOICE_LOG_WARN("Too big tx message. Discarding");
			return 0;
		}
		std::memcpy(body, packet.data(), bodyLength);
	}
	else
	{
		bodyLength = message->payload->ByteSizeLong();
		// Checked before anything is written, as the buffer has room for 8192 - 6 = 8186 body
		// bytes; a body of exactly that size still fits.
		if (bodyLength > kMaxBodySize)
		{
			VOICE_LOG_WARN("Too big tx message. Discarding");
			return 0;
		}
		// The partial form does not check required fields, so a message lacking one is written as
		// it stands.
		message->payload->SerializePartialToArray(body, int(bodyLength));
	}

	// A UserState (type 9) with a 300-byte body gets the header 00 09 00 00 01 2C, and the
	// function returns 306.
	buffer[0] = uint8_t(message->type >> 8);
	buffer[1] = uint8_t(message->type);
	buffer[2] = uint8_t(bodyLength >> 24);
	buffer[3] = uint8_t(bodyLength >> 16);
	buffer[4] = uint8_t(bodyLength >> 8);
	buffer[5] = uint8_t(bodyLength);
	if (message->type == kMsgBanList)
	{
		VOICE_LOG_DEBUG("Msg_MessageToNetwork: BanList size %d", int(bodyLength));
	}
	return bodyLength + kFrameHeaderSize;
}

VoiceMessage* ReadMessageFrame(const uint8_t* frame, size_t length)
{
	int32_t type = (int32_t(frame[0]) << 8) | frame[1];
	uint32_t bodyLength = FrameBodyLength(frame);
	VOICE_LOG_DEBUG("Message type %d size %d", type, int(bodyLength));
	const uint8_t* body = frame + kFrameHeaderSize;

	if (type == kMsgUDPTunnel)
	{
		// Mirrors the raw body in WriteMessageFrame: there is no protobuf to parse, so this path
		// never yields null.
		return CreateTunnelMessage(body, bodyLength);
	}

	const auto* row = FindType(type);
	if (!row || !row->readable)
	{
		VOICE_LOG_WARN("Msg_networkToMessage: Unsupported message %d", type);
		return nullptr;
	}
	// Uses payload rather than create, which is null for BanList.
	auto* message = NewRecord(type, row->payload());
	// A missing required field fails the parse too; checked apart, since
	// the library's own check reports it on standard error.
	if (!message->payload->ParsePartialFromArray(body, int(bodyLength)) || !message->payload->IsInitialized())
	{
		// The record holds its single reference here, so this frees it along with the half-parsed
		// payload.
		ReleaseMessage(message);
		return nullptr;
	}
	return message;
}

void AddBanListEntry(VoiceMessage* message, const std::array<uint8_t, 16>& address, uint32_t mask,
                     const std::string& name, const std::string& hash, const std::string& reason,
                     const std::string& start, uint32_t duration)
{
	auto* entry = PayloadOf<MumbleProto::BanList>(message).add_bans();
	entry->set_address(address.data(), address.size());
	entry->set_mask(mask);
	entry->set_name(name);
	entry->set_hash(hash);
	entry->set_reason(reason);
	entry->set_start(start);
	// Zero leaves the field unset, and ReadBanListEntry turns an unset field back into 0, so the
	// value survives a round trip.
	if (duration != 0)
	{
		entry->set_duration(duration);
	}
	std::string addressHex;
	for (uint8_t byte : address)
	{
		addressHex += fmt::sprintf("%02x", byte);
	}
	VOICE_LOG_DEBUG("Msg_banList_addEntry: %s %s %s %s %s", name, hash, addressHex, reason, start);
}

// Copies the entry out, so the result outlives the message. The index must be below the number of
// bans in the payload.
BanListEntry ReadBanListEntry(VoiceMessage* message, int index)
{
	const auto& entry = PayloadOf<MumbleProto::BanList>(message).bans(index);
	BanListEntry result;
	// Takes at most 16 bytes: a longer address is cut, and a 4-byte one fills the first four while
	// the rest stay zero from the initialiser.
	std::memcpy(result.address.data(), entry.address().data(), std::min<size_t>(16, entry.address().size()));
	result.mask = entry.mask();
	result.name = entry.name();
	result.hash = entry.hash();
	result.reason = entry.reason();
	result.start = entry.start();
	result.duration = entry.has_duration() ? entry.duration() : 0;
	return result;
}
}
