// Message records and their frames.

#include "VoiceTestSupport.h"

namespace ky
{
namespace
{
TEST(MessageFrames, ReadsWhatEachTypeAllows)
{
	struct Case
	{
		int32_t type;
		std::string body;
		bool yieldsRecord;
	};
	// An empty body is valid protobuf as long as no field is required, so Version yields a record
	// and ChannelRemove does not. The other refused types are not read at all, whatever their
	// body.
	const Case cases[] = {
		{kMsgVersion, "", true},
		{kMsgUDPTunnel, "", true},
		{kMsgUDPTunnel, "\x01\x02", true},
		{kMsgServerConfig, "", false},
		{kMsgACL, "", false},
		{kMsgRequestBlob, "", false},
		{25, "", false},
		{kMsgChannelRemove, "", false}, // its channel_id is required
	};
	for (const auto& c : cases)
	{
		auto frame = RawFrame(c.type, c.body);
		auto* message = ReadMessageFrame(frame.data(), frame.size());
		EXPECT_EQ(message != nullptr, c.yieldsRecord) << c.type;
		if (message)
		{
			EXPECT_EQ(message->type, c.type);
			// The reader hands over the record with one reference, which the caller must release.
			// A null result needs no release.
			EXPECT_EQ(message->refCount, 1);
			ReleaseMessage(message);
		}
	}
}

TEST(MessageFrames, EmptyBodiesGiveEmptyPayloads)
{
	auto version = RawFrame(kMsgVersion, "");
	auto* message = ReadMessageFrame(version.data(), version.size());
	ASSERT_TRUE(message);
	// The payload belongs to the record, so this reference must not be used after ReleaseMessage.
	const auto& payload = PayloadOf<MumbleProto::Version>(message);
	EXPECT_FALSE(payload.has_version() || payload.has_release() || payload.has_os() || payload.has_os_version());
	ReleaseMessage(message);

	auto tunnel = RawFrame(kMsgUDPTunnel, "");
	message = ReadMessageFrame(tunnel.data(), tunnel.size());
	ASSERT_TRUE(message);
	EXPECT_TRUE(PayloadOf<MumbleProto::UDPTunnel>(message).packet().empty());
	ReleaseMessage(message);
}

TEST(MessageFrames, ClientSentUnsupportedTypesAreWarned)
{
	SetVoiceVariable("mumble_logLevel", "1");
	VoiceLogCapture log;
	for (int32_t type : {kMsgServerConfig, kMsgACL})
	{
		auto frame = RawFrame(type, "");
		EXPECT_EQ(ReadMessageFrame(frame.data(), frame.size()), nullptr);
		EXPECT_TRUE(log.Contains(fmt::sprintf("WARN: Msg_networkToMessage: Unsupported message %d", type)));
	}
}

TEST(MessageFrames, LargestBodyIsWrittenOneMoreIsDiscarded)
{
	uint8_t buffer[kMaxFrameSize];
	for (size_t body : {kMaxBodySize, kMaxBodySize + 1})
	{
		std::string packet(body, 'v');
		// A tunnel packet is the body itself, without protobuf framing, so its size is the body
		// size. The text message below loses 3 bytes to the field tag and a two-byte length. Both
		// must stop at the same limit, where a body one byte too long gives 0 and no frame.
		auto* tunnel = CreateTunnelMessage(reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
		EXPECT_EQ(WriteMessageFrame(tunnel, buffer), body == kMaxBodySize ? kMaxFrameSize : 0u);
		ReleaseMessage(tunnel);

		auto* text = CreateMessage(kMsgTextMessage);
		PayloadOf<MumbleProto::TextMessage>(text).set_message(std::string(body - 3, 't'));
		ASSERT_EQ(text->payload->ByteSizeLong(), body);
		EXPECT_EQ(WriteMessageFrame(text, buffer), body == kMaxBodySize ? kMaxFrameSize : 0u);
		ReleaseMessage(text);
	}
}

TEST(MessageFrames, FrameHeaderIsTypeAndLengthBigEndian)
{
	auto* ping = CreateMessage(kMsgPing);
	// 0x0102 is 258, written as a varint in 0x82 0x02: the low seven bits are 2 with the
	// continuation bit set, then 258 >> 7 = 2. With the field tag that makes a body of 3 bytes and
	// a frame of 9.
	PayloadOf<MumbleProto::Ping>(ping).set_timestamp(0x0102);
	uint8_t buffer[kMaxFrameSize];
	size_t length = WriteMessageFrame(ping, buffer);
	ASSERT_EQ(length, 9u);
	EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 9), std::vector<uint8_t>({0, 3, 0, 0, 0, 3, 0x08, 0x82, 0x02}));
	ReleaseMessage(ping);
}

TEST(MessageRecords, RetainedRecordLivesUntilTheLastRelease)
{
	auto* message = CreateMessage(kMsgPing);
	// Each retain needs a release of its own: the count goes from 1 to 2, and the payload must
	// survive the first release.
	RetainMessage(message);
	EXPECT_EQ(message->refCount, 2);
	ReleaseMessage(message);
	EXPECT_EQ(message->refCount, 1);
	EXPECT_TRUE(message->payload);
	ReleaseMessage(message);
}

TEST(MessageRecords, UnsupportedTypesMakeRecordsWithoutPayload)
{
	SetVoiceVariable("mumble_logLevel", "1");
	VoiceLogCapture log;
	// Creation never returns null for such a type, so the record still has to be released, and
	// that logs a warning of its own.
	auto* message = CreateMessage(kMsgACL);
	EXPECT_FALSE(message->payload);
	EXPECT_TRUE(log.Contains("WARN: Msg_create: Unsupported message 13"));
	ReleaseMessage(message);
	EXPECT_TRUE(log.Contains("WARN: Msg_free: Unsupported message 13"));

	uint8_t buffer[kMaxFrameSize];
	// Made this way a ban list has no payload and can't be written; CreateBanListMessage is the
	// call that makes a usable one.
	message = CreateMessage(kMsgBanList);
	EXPECT_FALSE(message->payload);
	EXPECT_EQ(WriteMessageFrame(message, buffer), 0u);
	ReleaseMessage(message);
}

TEST(MessageRecords, BanListEntriesRoundTrip)
{
	auto* list = CreateBanListMessage();
	std::array<uint8_t, 16> address{};
	address[15] = 7;
	// A duration of 0 is left out of the message and reads back as 0, while the 60 of the second
	// entry is stored. The order of adding is the index for reading.
	AddBanListEntry(list, address, 128, "name", "hash", "reason", "2026-12-31T12:00:00Z", 0);
	AddBanListEntry(list, address, 120, "n2", "h2", "r2", "s2", 60);
	auto first = ReadBanListEntry(list, 0);
	auto second = ReadBanListEntry(list, 1);
	EXPECT_EQ(first.address, address);
	EXPECT_EQ(first.mask, 128u);
	EXPECT_EQ(first.name, "name");
	EXPECT_EQ(first.start, "2026-12-31T12:00:00Z");
	EXPECT_FALSE(PayloadOf<MumbleProto::BanList>(list).bans(0).has_duration());
	EXPECT_EQ(first.duration, 0u);
	EXPECT_EQ(second.duration, 60u);
	EXPECT_EQ(second.reason, "r2");
	ReleaseMessage(list);
}
}
}
