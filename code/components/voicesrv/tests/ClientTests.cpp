// Client records: sessions, the send queue, sending to many, the tick.

#include "VoiceTestSupport.h"

#include "VoiceHandler.h"

namespace ky
{
namespace
{
class Clients : public VoiceTest
{
};

// Sessions 1, 2 and 3 are given out and 2 is freed, so the next client gets 2. It is added at the
// end of the list, hence the order 1, 3, 2.
TEST_F(Clients, SessionsTakeTheSmallestFreeNumber)
{
	auto one = Connect();
	auto two = Connect();
	auto three = Connect();
	EXPECT_EQ(Server().Clients().List().front()->session, 1);
	two->Close();
	Connect();
	std::vector<int32_t> sessions;
	for (auto* client : Server().Clients().List())
	{
		sessions.push_back(client->session);
	}
	EXPECT_EQ(sessions, std::vector<int32_t>({1, 3, 2}));
}

TEST_F(Clients, UnauthenticatedClientGetsOnlyVersionAndReject)
{
	auto stream = Connect();
	auto* client = Server().Clients().List().back();
	// Drops what the connection itself brought, so that only the sends below are counted.
	stream->TakeFrames();
	const int32_t types[] = {kMsgUserState, kMsgChannelRemove, kMsgServerSync, kMsgVersion, kMsgReject};
	for (int32_t type : types)
	{
		client->Send(CreateMessage(type));
	}
	uint8_t packet[] = {0x80, 1};
	client->SendVoice(packet, sizeof(packet));
	// The voice packet is missing as well: before login it is not tunnelled either.
	EXPECT_EQ(TypesOf(stream->TakeFrames()), std::vector<int32_t>({kMsgVersion, kMsgReject}));
}

TEST_F(Clients, PendingFrameQueuesUpToTheLimits)
{
	auto stream = Join("queued");
	auto* client = ClientOf("queued");
	// A size other than 0 makes Send queue each message instead of writing it.
	client->txSize = 1; // a frame is pending
	for (int i = 0; i < 26; ++i)
	{
		ASSERT_EQ(client->Send(CreateMessage(kMsgPing)), 0);
	}
	uint8_t packet[] = {0x80};
	// Tunnelled voice is refused with 26 messages waiting, while other messages are still taken; a
	// backlog of voice thus leaves room for control messages.
	EXPECT_EQ(client->Send(CreateTunnelMessage(packet, 1)), -1);
	// Another 125 messages bring the queue to 151, and the next one is refused.
	for (int i = 26; i < 151; ++i)
	{
		ASSERT_EQ(client->Send(CreateMessage(kMsgPing)), 0) << i;
	}
	EXPECT_EQ(client->txQueueCount, 151);
	EXPECT_EQ(client->Send(CreateMessage(kMsgPing)), -1);

	// The pending frame goes, then the whole queue behind it, in order.
	client->txSize = 0;
	client->FlushSendBuffer();
	EXPECT_EQ(client->txQueueCount, 0);
	// 151 frames come out, so neither of the two refused messages was sent.
	EXPECT_EQ(stream->TakeFrames().size(), 151u);
}

TEST_F(Clients, SendingToNobodyReleasesTheMessage)
{
	auto stream = Join("alone");
	auto* message = CreateMessage(kMsgPing);
	// The extra reference lets the count be read after the call. Ending at 1 shows that the send
	// released the reference it was handed, though nobody received the message.
	RetainMessage(message);
	Server().Clients().SendToAllExcept(ClientOf("alone"), message);
	EXPECT_EQ(message->refCount, 1);
	EXPECT_TRUE(stream->TakeFrames().empty());
	ReleaseMessage(message);
}

TEST_F(Clients, VersionFilterChoosesTheRecipients)
{
	struct Named
	{
		const char* name;
		uint32_t version;
	};
	const Named clients[] = {{"old", 0x10204}, {"exact", 0x10205}, {"new", 0x10300}};
	std::vector<fwRefContainer<FakeStream>> streams;
	for (const auto& c : clients)
	{
		streams.push_back(Join(c.name));
		ClientOf(c.name)->version = c.version;
	}
	// Clears the frames of the joins, so each case below counts its own message only.
	for (auto& stream : streams)
	{
		stream->TakeFrames();
	}

	struct Case
	{
		uint32_t filter;
		std::vector<bool> receives;
	};
	// A filter of 0 reaches everyone and a plain version is a minimum. A complemented version
	// takes only clients below it: ~0x10205 reaches 0x10204 but not 0x10205 itself.
	const Case cases[] = {
		{0, {true, true, true}},
		{0x10205, {false, true, true}},
		{~0x10205u, {true, false, false}},
	};
	for (const auto& c : cases)
	{
		auto* message = CreateMessage(kMsgPing);
		RetainMessage(message);
		Server().Clients().SendToAllExceptVersion(nullptr, message, c.filter);
		EXPECT_EQ(message->refCount, 1) << c.filter;
		ReleaseMessage(message);
		for (size_t i = 0; i < streams.size(); ++i)
		{
			EXPECT_EQ(streams[i]->TakeFrames().size(), c.receives[i] ? 1u : 0u) << c.filter << " " << clients[i].name;
		}
	}
}

TEST_F(Clients, VoiceToAClientWithoutUdpIsTunnelled)
{
	auto stream = Join("tunnel");
	uint8_t packet[] = {0x80, 0x01, 0x02};
	ClientOf("tunnel")->SendVoice(packet, sizeof(packet));
	auto frames = stream->TakeFrames();
	ASSERT_EQ(frames.size(), 1u);
	EXPECT_EQ(frames[0].type, kMsgUDPTunnel);
	// The tunnel frame's body is the voice packet unchanged, header byte included.
	EXPECT_EQ(frames[0].body, std::string("\x80\x01\x02", 3));
}

TEST_F(Clients, TickClosesClientsIdleForAMinuteAndCapsTheAllowance)
{
	SetVoiceVariable("mumble_logLevel", "2");
	VoiceLogCapture log;
	auto idle = Join("idle");
	auto busy = Join("busy");
	// The stamp is in microseconds: moving it back 61 seconds puts the client just past the minute
	// without waiting.
	ClientOf("idle")->lastActivity -= 61'000'000;
	Server().Tick();
	Server().Tick();
	EXPECT_TRUE(idle->closed);
	EXPECT_FALSE(busy->closed);
	// Two ticks have run, yet the allowance stands no higher than the cap of 22500.
	EXPECT_EQ(ClientOf("busy")->availableBandwidth, 22500);
	EXPECT_TRUE(log.Contains("INFO: Timeout, closing. - [1] idle@127.0.0.1:50000:50000"));
}

TEST_F(Clients, TokensCompareWithoutCaseOverSixtyFourCharacters)
{
	struct Case
	{
		std::string held;
		std::string asked;
		bool matches;
	};
	// Only the first 64 characters count. After 64 equal ones the x and y are not looked at; after
	// 63 they are the 64th and decide. Within the limit a difference in length is a mismatch, as
	// "secrets" shows.
	const Case cases[] = {
		{"Secret", "sECRET", true},
		{"secret", "secrets", false},
		{std::string(64, 'a') + "x", std::string(64, 'A') + "y", true},
		{std::string(63, 'a') + "x", std::string(63, 'a') + "y", false},
		{"", "", true},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(TextEqualsIgnoreCase(c.held, c.asked, 64), c.matches) << c.held << " / " << c.asked;
	}
}
}
}
