// The voice relay, driven with tunnelled voice through the transport:
// who hears a packet, the re-headed copy, positional data, whisper targets.

#include "VoiceTestSupport.h"

#include "VoiceRelay.h"
#include "VoiceTargets.h"

#include <functional>

namespace ky
{
namespace
{
// The stream is the client's end, the pointer the server's object for the same connection. The
// pointer must not be used once the server has closed that client.
struct Talker
{
	fwRefContainer<FakeStream> stream;
	VoiceClient* client;
};

// 16 bytes, and with the 12 positional ones a whole packet is 1 + 1 + 1 + 16 + 12 = 31 bytes. The
// audio must stay under 128 bytes, as OpusPacket writes its length as a single byte.
const std::string kAudio = "opus-frame-bytes";
const std::string kPositional = "xyzXYZxyzXYZ";

// An Opus packet: header, sequence number 5, one frame, positional bytes.
std::string OpusPacket(uint8_t target, const std::string& positional = kPositional)
{
	// The codec sits in the upper three bits and the target in the lower five, so target 5 gives
	// 0x85.
	std::string packet(1, char(kVoiceCodecOpus | target));
	packet += char(5);
	packet += char(kAudio.size());
	return packet + kAudio + positional;
}

// The copy a recipient gets: the new header, the sender's session, the
// packet after its header less `cut` trailing bytes.
std::string Copy(uint8_t header, const VoiceClient* sender, const std::string& packet, size_t cut)
{
	std::string copy(1, char(header));
	// One byte holds the session only below 128, which the few clients of a test never reach.
	copy += char(sender->session);
	return copy + packet.substr(1, packet.size() - 1 - cut);
}

class Routing : public VoiceTest
{
protected:
	Talker Add(const std::string& name)
	{
		auto stream = Join(name);
		return {stream, ClientOf(name)};
	}

	void Talk(const Talker& talker, const std::string& packet)
	{
		// Deliver calls the server's read callback directly, so the packet has been handled when
		// this returns and Heard can be asked at once.
		talker.stream->Deliver(RawFrame(kMsgUDPTunnel, packet));
	}

	// The tunnelled voice the client received since the last call.
	std::vector<std::string> Heard(const Talker& talker)
	{
		std::vector<std::string> packets;
		// TakeFrames empties the stream, so frames of other types are thrown away here as well.
		for (const auto& frame : talker.stream->TakeFrames())
		{
			if (frame.type == kMsgUDPTunnel)
			{
				packets.push_back(frame.body);
			}
		}
		return packets;
	}

	// Goes over the control stream as a client would send it. A fill that does nothing sends a
	// target without entries, which clears an earlier one of the same id.
	void SetTarget(const Talker& talker, uint32_t id, const std::function<void(MumbleProto::VoiceTarget&)>& fill)
	{
		MumbleProto::VoiceTarget target;
		target.set_id(id);
		fill(target);
		Send(talker.stream, kMsgVoiceTarget, target);
	}

	VoiceChannel* SubChannel(VoiceChannel* parent, const std::string& name)
	{
		auto* channel = Server().Channels().Create(name, std::nullopt);
		Server().Channels().AddSub(parent, channel);
		return channel;
	}

	// A named vector, because EXPECT_EQ cannot deduce a type from bare braces.
	const std::vector<std::string> kNothing;
};

TEST_F(Routing, ChannelMembersHearOneReheadedCopyWithoutThePositionalBytes)
{
	auto a = Add("a"), b = Add("b"), c = Add("c");
	Heard(a);
	auto packet = OpusPacket(0);
	Talk(a, packet);
	// The 31-byte packet becomes 20 bytes: header 0x83, the session, then sequence number, length
	// and 16 audio bytes. Comparing with a one-element vector also proves that nobody got it
	// twice.
	auto expected = Copy(kVoiceCodecOpus | kRelayedTarget, a.client, packet, kPositional.size());
	EXPECT_EQ(Heard(b), std::vector<std::string>{expected});
	EXPECT_EQ(Heard(c), std::vector<std::string>{expected});
	EXPECT_EQ(Heard(a), kNothing) << "the sender never hears itself";
}

TEST_F(Routing, PositionalBytesOnlyWhereThePluginContextsMatch)
{
	struct Case
	{
		std::optional<std::string> sender, recipient;
		bool shared;
	};
	// Two clients without a context do not match each other. In the last row the explicit length 8
	// keeps the zero and what follows it; without it both strings would be plain "game" and the
	// row would repeat the first.
	const Case cases[] = {
		{"game", "game", true},
		{"game", "other", false},
		{"game", std::nullopt, false},
		{std::nullopt, "game", false},
		{std::nullopt, std::nullopt, false},
		// Compared as zero-terminated texts.
		{std::string("game\0one", 8), std::string("game\0two", 8), true},
	};
	auto a = Add("a"), b = Add("b");
	auto packet = OpusPacket(0);
	for (const auto& c : cases)
	{
		// The same two clients go through all rows, so the contexts must be compared anew for each
		// packet.
		a.client->pluginContext = c.sender;
		b.client->pluginContext = c.recipient;
		Talk(a, packet);
		size_t cut = c.shared ? 0 : kPositional.size();
		EXPECT_EQ(Heard(b), std::vector<std::string>{Copy(0x83, a.client, packet, cut)})
		    << c.sender.value_or("-") << " / " << c.recipient.value_or("-");
	}
}

TEST_F(Routing, PacketsOfOtherCodecsAreSteppedFrameByFrame)
{
	auto a = Add("a"), b = Add("b");
	// Two CELT frames (the first with the continuation bit), then positions.
	std::string packet = {char(0x00), char(7), char(0x83), 'a', 'b', 'c', char(0x02), 'd', 'e'};
	// The length byte 0x83 means 3 bytes and another frame to come, 0x02 means 2 bytes and the
	// end. The audio therefore stops after 'e', and of the 21 bytes the last 12 are cut as
	// positional.
	packet += kPositional;
	Talk(a, packet);
	EXPECT_EQ(Heard(b), std::vector<std::string>{Copy(0x03, a.client, packet, kPositional.size())});
}

TEST_F(Routing, DroppedPacketsKeepTheAllowance)
{
	auto packet = OpusPacket(0);
	// What a packet takes from the allowance: 31 + 32 = 63 here. One case below leaves the sender
	// with 62.
	const int32_t cost = int32_t(packet.size()) + 32;
	struct Case
	{
		const char* name;
		std::function<void(VoiceClient*)> apply;
		// The server closes the client after the packet, so it is gone.
		bool closes = false;
	};
	const Case cases[] = {
		{"muted", [](VoiceClient* c) { c->mute = true; }},
		{"self-muted", [](VoiceClient* c) { c->selfMute = true; }},
		{"in a silent channel", [](VoiceClient* c) { c->channel->silent = true; }},
		{"without a channel", [this](VoiceClient* c) { Server().Channels().Leave(c); }},
		{"short of allowance", [cost](VoiceClient* c) { c->availableBandwidth = cost - 1; }},
		{"marked for closing", [](VoiceClient* c) { c->closeRequested = true; }, true},
	};
	for (const auto& c : cases)
	{
		auto a = Add("a"), b = Add("b");
		c.apply(a.client);
		// Read after apply, since the allowance case sets the value itself.
		int32_t allowance = a.client->availableBandwidth;
		Talk(a, packet);
		EXPECT_EQ(Heard(b), kNothing) << c.name;
		// The client object no longer exists in this case, so only the stream may be looked at.
		if (c.closes)
		{
			EXPECT_TRUE(a.stream->closed) << c.name;
		}
		else
		{
			EXPECT_EQ(a.client->availableBandwidth, allowance) << c.name;
		}
		// The channel outlives the clients. Left silent, it would make the later cases pass for
		// the wrong reason.
		Server().Channels().Find(0)->silent = false;
		// The next round joins under the same names, and ClientOf returns the first match. Closing
		// a stream the server has already closed does nothing.
		a.stream->Close();
		b.stream->Close();
	}
}

TEST_F(Routing, AnAllowanceOfExactlyThePacketRelaysItAndIsSpent)
{
	auto a = Add("a"), b = Add("b");
	auto packet = OpusPacket(0);
	// The boundary from the other side: 63 is enough for one packet, where 62 was not.
	a.client->availableBandwidth = int32_t(packet.size()) + 32;
	Talk(a, packet);
	EXPECT_EQ(Heard(b).size(), 1u);
	EXPECT_EQ(a.client->availableBandwidth, 0);
	Talk(a, packet);
	EXPECT_EQ(Heard(b), kNothing);
}

TEST_F(Routing, DeafClientsAndClientsMarkedForClosingHearNothing)
{
	// d has no flag set and shows that the packet was relayed at all.
	auto a = Add("a"), deaf = Add("deaf"), selfDeaf = Add("selfdeaf"), closing = Add("closing"), d = Add("d");
	deaf.client->deaf = true;
	selfDeaf.client->selfDeaf = true;
	closing.client->closeRequested = true;
	Talk(a, OpusPacket(0));
	EXPECT_EQ(Heard(deaf), kNothing);
	EXPECT_EQ(Heard(selfDeaf), kNothing);
	EXPECT_EQ(Heard(closing), kNothing);
	EXPECT_EQ(Heard(d).size(), 1u);
}

TEST_F(Routing, ListenersOfTheChannelHearOneCopyWhereverTheyAre)
{
	auto a = Add("a"), away = Add("away"), member = Add("member");
	auto* root = Server().Channels().Find(0);
	// Once away has left the root, only its listener entry can bring it the packet. The other
	// client is both member and listener of the root, and still must get a single copy.
	Server().Channels().Join(SubChannel(root, "elsewhere"), away.client);
	Server().Channels().Listeners().Add(away.client->session, root->id);
	Server().Channels().Listeners().Add(member.client->session, root->id);
	Talk(a, OpusPacket(0));
	EXPECT_EQ(Heard(away).size(), 1u);
	EXPECT_EQ(Heard(member).size(), 1u);
}

TEST_F(Routing, LoopbackReturnsTheFullCopyToTheSenderAlone)
{
	auto a = Add("a"), b = Add("b");
	Heard(a);
	auto packet = OpusPacket(kVoiceTargetLoopback);
	Talk(a, packet);
	// Unlike a relayed copy, the header carries target 0, and the positional bytes stay although
	// no plugin context was set: 32 bytes in all.
	EXPECT_EQ(Heard(a), std::vector<std::string>{Copy(kVoiceCodecOpus, a.client, packet, 0)});
	EXPECT_EQ(Heard(b), kNothing);
}

TEST_F(Routing, WhisperToASessionReachesThatClientOnly)
{
	auto a = Add("a"), b = Add("b"), c = Add("c");
	SetTarget(a, 5, [&](auto& t) { t.add_targets()->add_session(uint32_t(c.client->session)); });
	auto packet = OpusPacket(5);
	Talk(a, packet);
	// The recipient sees the relayed target in the header, not the sender's own target number:
	// 0x85 goes in, 0x83 comes out.
	EXPECT_EQ(Heard(c), std::vector<std::string>{Copy(0x83, a.client, packet, kPositional.size())});
	EXPECT_EQ(Heard(b), kNothing);
}

TEST_F(Routing, WhisperToAChannelReachesItsSubtreeOnlyWithChildren)
{
	auto a = Add("a"), inSub = Add("insub"), inLeaf = Add("inleaf"), inRoot = Add("inroot");
	// The tree is root, sub, leaf, with the sender and inRoot left in the root. Targets 1 and 2
	// name the same channel and differ only in the children flag.
	auto* sub = SubChannel(Server().Channels().Find(0), "sub");
	Server().Channels().Join(sub, inSub.client);
	Server().Channels().Join(SubChannel(sub, "leaf"), inLeaf.client);
	SetTarget(a, 1, [&](auto& t) {
		auto* entry = t.add_targets();
		entry->set_channel_id(uint32_t(sub->id));
		entry->set_children(true);
	});
	SetTarget(a, 2, [&](auto& t) { t.add_targets()->set_channel_id(uint32_t(sub->id)); });

	Talk(a, OpusPacket(1));
	EXPECT_EQ(Heard(inSub).size(), 1u);
	EXPECT_EQ(Heard(inLeaf).size(), 1u);
	EXPECT_EQ(Heard(inRoot), kNothing);

	Talk(a, OpusPacket(2));
	EXPECT_EQ(Heard(inSub).size(), 1u);
	EXPECT_EQ(Heard(inLeaf), kNothing);
}

TEST_F(Routing, WhisperWithLinksReachesLinkedMembersAndListeners)
{
	auto a = Add("a"), linkedMember = Add("linked"), linkedListener = Add("listener");
	auto* sub = SubChannel(Server().Channels().Find(0), "sub");
	auto* other = SubChannel(Server().Channels().Find(0), "other");
	// The link is entered by hand and in one direction, from sub to other, so linkCount has to be
	// set along with it.
	sub->links.push_back(other);
	sub->linkCount = 1;
	Server().Channels().Join(other, linkedMember.client);
	Server().Channels().Join(sub, linkedListener.client);
	Server().Channels().Listeners().Add(linkedListener.client->session, other->id);
	// Moved out of sub after the listener entry was made. As a member of sub it would hear the
	// whisper anyway, and the test would say nothing about listeners of linked channels.
	Server().Channels().Join(SubChannel(Server().Channels().Find(0), "third"), linkedListener.client);
	SetTarget(a, 1, [&](auto& t) {
		auto* entry = t.add_targets();
		entry->set_channel_id(uint32_t(sub->id));
		entry->set_links(true);
	});
	Talk(a, OpusPacket(1));
	EXPECT_EQ(Heard(linkedMember).size(), 1u);
	EXPECT_EQ(Heard(linkedListener).size(), 1u);
}

TEST_F(Routing, AChannelAndASessionInItGiveOneCopy)
{
	auto a = Add("a"), b = Add("b");
	auto* sub = SubChannel(Server().Channels().Find(0), "sub");
	Server().Channels().Join(sub, b.client);
	// b is reached twice, through its channel and by its session, in two separate entries of one
	// target.
	SetTarget(a, 1, [&](auto& t) {
		t.add_targets()->set_channel_id(uint32_t(sub->id));
		t.add_targets()->add_session(uint32_t(b.client->session));
	});
	Talk(a, OpusPacket(1));
	EXPECT_EQ(Heard(b).size(), 1u);
}

TEST_F(Routing, UndefinedOrEmptiedTargetsRelayNothing)
{
	auto a = Add("a"), b = Add("b");
	Talk(a, OpusPacket(7));
	EXPECT_EQ(Heard(b), kNothing);

	SetTarget(a, 7, [&](auto& t) { t.add_targets()->add_session(uint32_t(b.client->session)); });
	// The second definition under the same id replaces the first, so b's session is no longer in
	// it.
	SetTarget(a, 7, [](auto&) {});
	Talk(a, OpusPacket(7));
	EXPECT_EQ(Heard(b), kNothing);
}

TEST_F(Routing, TargetIdsOneToThirtyAreKept)
{
	auto a = Add("a");
	// 0 is ordinary talk to the channel, and 40 does not fit the header's five target bits. The
	// targets sent here are empty and 1 and 30 are still found, so an empty target is stored, not
	// removed.
	for (uint32_t id : {0u, 1u, 30u, 31u, 40u})
	{
		SetTarget(a, id, [](auto&) {});
	}
	EXPECT_FALSE(a.client->voiceTargets.Find(0));
	EXPECT_TRUE(a.client->voiceTargets.Find(1));
	EXPECT_TRUE(a.client->voiceTargets.Find(30));
	EXPECT_FALSE(a.client->voiceTargets.Find(31));
	EXPECT_FALSE(a.client->voiceTargets.Find(40));
	EXPECT_EQ(a.client->voiceTargets.Size(), 2u);
}

TEST_F(Routing, ATargetKeepsTheFirst256SessionsAndDuplicates)
{
	auto a = Add("a");
	SetTarget(a, 3, [](auto& t) {
		auto* entry = t.add_targets();
		// 301 sessions are sent. The 9 takes slot 0 and 1 to 255 fill the rest, so 256 to 300 are
		// dropped, while the second 9 keeps its own slot.
		entry->add_session(9);
		for (uint32_t session = 1; session <= 300; ++session)
		{
			entry->add_session(session);
		}
	});
	const VoiceTarget* target = a.client->voiceTargets.Find(3);
	ASSERT_TRUE(target);
	EXPECT_EQ(target->sessions[0], 9);
	EXPECT_EQ(target->sessions[1], 1);
	EXPECT_EQ(target->sessions[255], 255);
}
}
}
