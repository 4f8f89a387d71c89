// The transport: the pattern that picks Mumble streams out of the TLS
// port, cutting frames from the byte stream, and the per-host limit.

#include "VoiceTestSupport.h"

namespace ky
{
namespace
{
using Match = net::MultiplexPatternMatchResult;

std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
	std::vector<uint8_t> bytes;
	for (int v : values)
	{
		bytes.push_back(uint8_t(v));
	}
	return bytes;
}

MumbleProto::Version ClientVersion()
{
	MumbleProto::Version version;
	version.set_version(0x10204);
	version.set_release("1.2.4");
	return version;
}

TEST(MumblePattern, AnswersByTheFirstFrame)
{
	auto version = EncodeFrame(kMsgVersion, ClientVersion());
	auto partial = std::vector<uint8_t>(version.begin(), version.end() - 1);
	auto emptyVersion = RawFrame(kMsgVersion, "");
	auto emptyAndMore = emptyVersion;
	emptyAndMore.push_back(0);

	struct Case
	{
		const char* name;
		std::vector<uint8_t> bytes;
		Match expected;
	};
	// A decision needs seven bytes: the six-byte header (two for the type, four for the length,
	// big-endian) and one more. That is why an empty Version body is undecided until another byte
	// follows. The 0xFFFFFFFF length guards the size sum: adding the header in 32 bits would wrap
	// to 5 and make seven bytes look like a whole frame.
	const Case cases[] = {
		{"six bytes are not enough", Bytes({0, 0, 0, 0, 0, 0}), Match::NeedMoreData},
		{"another frame type", Bytes({0, 2, 0, 0, 0, 1, 0}), Match::NoMatch},
		{"an HTTP request", Bytes({'G', 'E', 'T', ' ', '/', ' ', 'H'}), Match::NoMatch},
		{"announced body not there yet", partial, Match::NeedMoreData},
		{"the largest announced length", Bytes({0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x08}), Match::NeedMoreData},
		{"a whole Version frame", version, Match::Match},
		{"an empty Version body alone", emptyVersion, Match::NeedMoreData},
		{"an empty Version body and more", emptyAndMore, Match::Match},
		{"a body that does not parse", Bytes({0, 0, 0, 0, 0, 2, 0xFF, 0xFF}), Match::NoMatch},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(VoiceServer::MatchVersionMessage(c.bytes), c.expected) << c.name;
	}
}

class Transport : public VoiceTest
{
};

TEST_F(Transport, ConnectionGetsTheServerVersionFirst)
{
	// Nothing has been sent by the client yet, so the one frame found is what the server sends on
	// its own at connection.
	auto stream = Connect();
	auto frames = stream->TakeFrames();
	ASSERT_EQ(frames.size(), 1u);
	auto version = frames[0].As<MumbleProto::Version>();
	EXPECT_EQ(frames[0].type, kMsgVersion);
	EXPECT_EQ(version.version(), 0x10400u);
	EXPECT_EQ(version.release(), "0.2.17");
	EXPECT_EQ(version.os(), "Halvard Core");
	EXPECT_EQ(version.os_version(), "Integrated Mumble server for the Halvard Framework.");
	EXPECT_TRUE(stream->HasReadCallback());
}

TEST_F(Transport, FrameOfTheLargestSizeIsHandledOneByteMoreCloses)
{
	// Each pass opens its own connection, because the larger frame closes the one it arrives on.
	// The log level is set before the capture so that the warning is written at all.
	for (size_t frameSize : {kMaxFrameSize, kMaxFrameSize + 1})
	{
		SetVoiceVariable("mumble_logLevel", "1");
		VoiceLogCapture log;
		auto stream = Connect();
		// The release field costs three bytes of framing: tag and a 2-byte length.
		size_t releaseSize = frameSize - kFrameHeaderSize - 3;
		MumbleProto::Version version;
		version.set_release(std::string(releaseSize, 'r'));
		ASSERT_EQ(version.ByteSizeLong() + kFrameHeaderSize, frameSize);
		Send(stream, kMsgVersion, version);

		if (frameSize == kMaxFrameSize)
		{
			ASSERT_FALSE(stream->closed);
			EXPECT_EQ(Server().Clients().List().back()->release->size(), releaseSize);
		}
		else
		{
			EXPECT_TRUE(stream->closed);
			EXPECT_TRUE(log.Contains("WARN: Too big message received (8193 bytes). Playing safe and disconnecting "
			                         "client 127.0.0.1:50000"));
		}
	}
}

TEST_F(Transport, EmptyBodyFrameWaitsForOneMoreByte)
{
	auto stream = Connect();
	stream->Deliver(RawFrame(kMsgVersion, ""));
	// The six header bytes stay queued, since a frame is cut only when more than a header is
	// there. The next byte releases the frame and remains as the start of another one.
	EXPECT_EQ(Server().Clients().List().back()->receiveQueue.size(), 6u);
	stream->Deliver(Bytes({0}));
	EXPECT_EQ(Server().Clients().List().back()->receiveQueue.size(), 1u);
}

TEST_F(Transport, FramesOfOneReadAreAllHandledBeforeTheCloseFlag)
{
	auto stream = Connect();
	stream->TakeFrames();
	MumbleProto::Authenticate invalid;
	invalid.set_username("");
	MumbleProto::Authenticate valid;
	valid.set_username("late");
	// Both frames go out in one Deliver. The refused name marks the connection for closing, but
	// the second frame is still processed, so a CryptSetup follows the Reject before the stream
	// closes.
	auto bytes = EncodeFrame(kMsgAuthenticate, invalid);
	auto second = EncodeFrame(kMsgAuthenticate, valid);
	bytes.insert(bytes.end(), second.begin(), second.end());
	stream->Deliver(bytes);

	auto frames = stream->TakeFrames();
	ASSERT_GE(frames.size(), 2u);
	EXPECT_EQ(frames[0].type, kMsgReject);
	EXPECT_EQ(frames[1].type, kMsgCryptSetup);
	EXPECT_TRUE(stream->closed);
}

TEST_F(Transport, ReceiveQueueOverflowClosesSilently)
{
	VoiceLogCapture log;
	auto stream = Connect();
	// The header announces a body of 0x7FFFFFFF bytes that never becomes complete, so the data can
	// only pile up. The second delivery brings the total to kMaxReceiveQueue + 1, one byte over
	// the limit.
	auto bytes = Bytes({0, 0, 0x7F, 0xFF, 0xFF, 0xFF});
	stream->Deliver(bytes);
	EXPECT_FALSE(stream->closed);
	stream->Deliver(std::vector<uint8_t>(kMaxReceiveQueue - bytes.size() + 1, 0));
	EXPECT_TRUE(stream->closed);
	EXPECT_TRUE(log.Lines().empty());
}

TEST_F(Transport, UnparsableFrameIsDroppedAndTheConnectionGoesOn)
{
	auto stream = Connect();
	// The first body is no valid message and the second type is not accepted from a client.
	// Neither may disturb the queue, which the later Authenticate proves by being handled
	// normally.
	stream->Deliver(RawFrame(kMsgAuthenticate, "\xFF\xFF"));
	stream->Deliver(RawFrame(kMsgACL, "x"));
	EXPECT_FALSE(stream->closed);
	MumbleProto::Authenticate auth;
	auth.set_username("fine");
	Send(stream, kMsgAuthenticate, auth);
	EXPECT_TRUE(ClientOf("fine"));
}

TEST_F(Transport, HostLimitRefusesAndClosesThenAdmitsAfterOneLeaves)
{
	SetVoiceVariable("mumble_maxClientsPerIP", "2");
	VoiceLogCapture log;
	auto first = Connect("127.0.0.1:1001");
	auto second = Connect("127.0.0.1:1002");
	auto other = Connect("127.0.0.2:1003");
	auto refused = Connect("127.0.0.1:1004");

	EXPECT_TRUE(refused->closed);
	EXPECT_FALSE(refused->HasReadCallback());
	EXPECT_TRUE(refused->TakeFrames().empty());
	EXPECT_TRUE(log.Contains("IP 127.0.0.1 already has 2 Mumble connections active, rejecting client. This limit "
	                         "can be changed using the mumble_maxClientsPerIP ConVar.\n"));
	EXPECT_EQ(Server().ConnectionsPerHost().at("127.0.0.1"), 2);
	EXPECT_EQ(Server().Clients().Count(), 3);

	// Closing must lower the host's count at once, or the next connection would be refused.
	first->Close();
	auto admitted = Connect("127.0.0.1:1005");
	EXPECT_FALSE(admitted->closed);
	EXPECT_EQ(Server().ConnectionsPerHost().at("127.0.0.1"), 2);
}

TEST_F(Transport, DefaultLimitIs32PerHost)
{
	for (int i = 0; i < 32; ++i)
	{
		// The returned reference is dropped after each statement, but the connections stay
		// counted, which is why number 33 is refused.
		EXPECT_FALSE(Connect(fmt::sprintf("127.0.0.1:%d", 2000 + i))->closed) << i;
	}
	EXPECT_TRUE(Connect("127.0.0.1:3000")->closed);
}
}
}
