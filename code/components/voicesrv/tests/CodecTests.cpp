// The codec the server announces as clients come and go.

#include "VoiceTestSupport.h"

namespace ky
{
namespace
{
class Codecs : public VoiceTest
{
protected:
	// Logs in with an Authenticate message of its own, so that each client's CELT versions and
	// Opus flag can be chosen.
	fwRefContainer<FakeStream> JoinWith(const std::string& name, std::vector<int32_t> celt, bool opus)
	{
		auto stream = Connect();
		MumbleProto::Authenticate auth;
		auth.set_username(name);
		for (int32_t codec : celt)
		{
			auth.add_celt_versions(codec);
		}
		auth.set_opus(opus);
		Send(stream, kMsgAuthenticate, auth);
		return stream;
	}

	// The CodecVersion messages and server texts the stream got.
	std::pair<std::vector<MumbleProto::CodecVersion>, std::vector<std::string>> Received(
	    const fwRefContainer<FakeStream>& stream)
	{
		std::vector<MumbleProto::CodecVersion> codecs;
		std::vector<std::string> texts;
		// TakeFrames empties the stream, so each call reports only what arrived since the one
		// before.
		for (const auto& frame : stream->TakeFrames())
		{
			if (frame.type == kMsgCodecVersion)
			{
				codecs.push_back(frame.As<MumbleProto::CodecVersion>());
			}
			if (frame.type == kMsgTextMessage)
			{
				texts.push_back(frame.As<MumbleProto::TextMessage>().message());
			}
		}
		return {codecs, texts};
	}
};

TEST_F(Codecs, NoClientChangesNothing)
{
	// A null client is accepted, and the state keeps its starting values.
	Server().Codecs().Check(nullptr);
	EXPECT_EQ(Server().Codecs().State().codecAlpha, 0);
	EXPECT_TRUE(Server().Codecs().State().serverOpus);
}

TEST_F(Codecs, SameCodecsSendNothingMoreANonOpusClientTurnsOpusOffAndBack)
{
	auto first = JoinWith("first", {kCeltCodec070}, true);
	EXPECT_EQ(Server().Codecs().State().codecAlpha, kCeltCodec070);
	EXPECT_TRUE(Server().Codecs().State().preferAlpha);
	// Drops the frames of its own join; what is read next was caused by the second client.
	first->TakeFrames();

	auto second = JoinWith("second", {kCeltCodec070}, true);
	EXPECT_TRUE(Received(first).first.empty());

	// One client of three without Opus is enough to turn it off for all of them.
	auto old = JoinWith("old", {kCeltCodec070}, false);
	auto [codecs, texts] = Received(first);
	ASSERT_EQ(codecs.size(), 1u);
	EXPECT_FALSE(codecs[0].opus());
	EXPECT_FALSE(Server().Codecs().State().serverOpus);

	SetVoiceVariable("mumble_logLevel", "2");
	VoiceLogCapture log;
	// A client leaving makes the server choose again, so those who stay are told that Opus is
	// back.
	old->Close();
	std::tie(codecs, texts) = Received(first);
	ASSERT_EQ(codecs.size(), 1u);
	EXPECT_TRUE(codecs[0].opus());
	EXPECT_TRUE(texts.empty());
	EXPECT_TRUE(Server().Codecs().State().serverOpus);
	EXPECT_TRUE(log.Contains("INFO: OPUS codec enabled"));
}

TEST_F(Codecs, EqualCountsKeepTheFirstSeen)
{
	auto first = JoinWith("first", {0x7, 0x9}, true);
	// 0x7 and 0x9 have one client each, and the tie goes to the one listed first. The winner may
	// sit in either slot; preferAlpha tells which one to read.
	EXPECT_EQ(Server().Codecs().State().preferAlpha ? Server().Codecs().State().codecAlpha : Server().Codecs().State().codecBeta, 0x7);
}
}
}
