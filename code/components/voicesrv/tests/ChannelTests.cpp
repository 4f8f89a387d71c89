// The channel tree, membership and listeners.

#include "VoiceTestSupport.h"

namespace
{
class Channels : public VoiceTest
{
protected:
	VoiceChannel* Temporary(const std::string& name)
	{
		auto* channel = CreateChannel(name, std::nullopt);
		channel->temporary = true;
		AddSubChannel(Chan_fromId(0), channel);
		return channel;
	}
};

TEST_F(Channels, StartWithTheRootAsDefault)
{
	ASSERT_EQ(ChannelList().size(), 1u);
	auto* root = ChannelList().front();
	EXPECT_EQ(root->id, 0);
	EXPECT_EQ(root->name, "Root");
	EXPECT_EQ(root->description, "The root.");
	EXPECT_EQ(DefaultChannel(), root);
}

TEST_F(Channels, LastMemberLeavingRemovesATemporaryChannelAndItsIdIsReused)
{
	auto stream = Join("mover");
	auto* client = ClientOf("mover");
	auto* one = Temporary("one");
	auto* two = Temporary("two");
	ASSERT_EQ(two->id, 2);
	EXPECT_EQ(JoinChannel(two, client), -1);
	EXPECT_EQ(JoinChannel(two, client), 0);
	EXPECT_EQ(JoinChannel(one, client), 2);
	EXPECT_EQ(Temporary("again")->id, 2);

	auto* permanent = CreateChannel("kept", std::nullopt);
	AddSubChannel(Chan_fromId(0), permanent);
	EXPECT_EQ(JoinChannel(permanent, client), 1);
	EXPECT_EQ(JoinChannel(Chan_fromId(0), client), -1);
	EXPECT_TRUE(std::find(ChannelList().begin(), ChannelList().end(), permanent) != ChannelList().end());
}

TEST_F(Channels, PasswordAdmitsTheTokenInAnyCaseAndAdmins)
{
	auto stream = Join("guest", {"OPEN-sesame"});
	auto other = Join("other");
	auto* channel = CreateChannel("locked", std::nullopt);
	channel->password = "open-SESAME";
	AddSubChannel(Chan_fromId(0), channel);

	EXPECT_FALSE(TestJoinChannelById(channel->id, ClientOf("guest")).wrongPassword);
	EXPECT_TRUE(TestJoinChannelById(channel->id, ClientOf("other")).wrongPassword);
	ClientOf("other")->isAdmin = true;
	EXPECT_FALSE(TestJoinChannelById(channel->id, ClientOf("other")).wrongPassword);
	EXPECT_TRUE(TestJoinChannelById(99, ClientOf("other")).notFound);
}

TEST_F(Channels, ListenerEntriesGoWithTheirClientAndChannel)
{
	auto stream = Join("listener");
	auto* client = ClientOf("listener");
	auto* channel = Temporary("heard");
	// The channel is freed once its last member leaves; its id outlives it.
	const int32_t heardId = channel->id;
	EXPECT_TRUE(ListenersOfChannel(channel).empty());
	AddChannelListener(client, channel);
	AddChannelListener(client, Chan_fromId(0));
	EXPECT_EQ(ListenedChannels(client), std::set<int32_t>({0, heardId}));
	EXPECT_TRUE(IsListeningToChannel(client->session, heardId));

	// A temporary channel removed: a new channel with its id has no listeners.
	auto member = Join("member");
	JoinChannel(channel, ClientOf("member"));
	JoinChannel(Chan_fromId(0), ClientOf("member"));
	auto* reused = Temporary("reused");
	ASSERT_EQ(reused->id, heardId);
	EXPECT_TRUE(ListenersOfChannel(reused).empty());
	EXPECT_EQ(ListenedChannels(client), std::set<int32_t>({0}));

	// A client gone: the next client with its session hears nothing.
	int32_t session = client->session;
	stream->Close();
	auto next = Join("next");
	ASSERT_EQ(ClientOf("next")->session, session);
	EXPECT_TRUE(ListenedChannels(ClientOf("next")).empty());
	EXPECT_TRUE(ListenersOfChannel(Chan_fromId(0)).empty());
}
}
