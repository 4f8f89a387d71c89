// The channel tree, membership and listeners.

#include "VoiceTestSupport.h"

namespace ky
{
namespace
{
class Channels : public VoiceTest
{
protected:
	// An empty temporary channel stays until a member has joined and left, so a test can use it
	// before anyone enters.
	VoiceChannel* Temporary(const std::string& name)
	{
		auto* channel = Server().Channels().Create(name, std::nullopt);
		channel->temporary = true;
		Server().Channels().AddSub(Server().Channels().Find(0), channel);
		return channel;
	}
};

TEST_F(Channels, StartWithTheRootAsDefault)
{
	ASSERT_EQ(Server().Channels().List().size(), 1u);
	auto* root = Server().Channels().List().front();
	EXPECT_EQ(root->id, 0);
	EXPECT_EQ(root->name, "Root");
	EXPECT_EQ(root->description, "The root.");
	EXPECT_EQ(Server().Channels().Default(), root);
}

TEST_F(Channels, LastMemberLeavingRemovesATemporaryChannelAndItsIdIsReused)
{
	auto stream = Join("mover");
	auto* client = ClientOf("mover");
	auto* one = Temporary("one");
	auto* two = Temporary("two");
	ASSERT_EQ(two->id, 2);
	// Join returns the id of the temporary channel that the move removed, -1 if the client moved
	// and none was removed, and 0 if it was in the channel already.
	EXPECT_EQ(Server().Channels().Join(two, client), -1);
	EXPECT_EQ(Server().Channels().Join(two, client), 0);
	EXPECT_EQ(Server().Channels().Join(one, client), 2);
	// Leaving "two" freed id 2, while the root and "one" still hold 0 and 1.
	EXPECT_EQ(Temporary("again")->id, 2);

	auto* permanent = Server().Channels().Create("kept", std::nullopt);
	Server().Channels().AddSub(Server().Channels().Find(0), permanent);
	// "one" loses its only member here, so its id 1 comes back.
	EXPECT_EQ(Server().Channels().Join(permanent, client), 1);
	// The permanent channel is left empty too, but nothing is removed: the result is -1 and the
	// channel is still listed.
	EXPECT_EQ(Server().Channels().Join(Server().Channels().Find(0), client), -1);
	EXPECT_TRUE(std::find(Server().Channels().List().begin(), Server().Channels().List().end(), permanent) != Server().Channels().List().end());
}

TEST_F(Channels, PasswordAdmitsTheTokenInAnyCaseAndAdmins)
{
	// The token and the password below differ in the case of every letter, so an exact comparison
	// would refuse this client.
	auto stream = Join("guest", {"OPEN-sesame"});
	auto other = Join("other");
	auto* channel = Server().Channels().Create("locked", std::nullopt);
	channel->password = "open-SESAME";
	Server().Channels().AddSub(Server().Channels().Find(0), channel);

	EXPECT_FALSE(Server().Channels().TestJoinById(channel->id, ClientOf("guest")).wrongPassword);
	EXPECT_TRUE(Server().Channels().TestJoinById(channel->id, ClientOf("other")).wrongPassword);
	// This client still holds no token; the admin flag alone lifts the password.
	ClientOf("other")->isAdmin = true;
	EXPECT_FALSE(Server().Channels().TestJoinById(channel->id, ClientOf("other")).wrongPassword);
	EXPECT_TRUE(Server().Channels().TestJoinById(99, ClientOf("other")).notFound);
}

// Listener entries hold session and channel numbers, and both are given out again. An entry left
// behind would make a new client listen, or a new channel be heard, without anyone asking for it.
TEST_F(Channels, ListenerEntriesGoWithTheirClientAndChannel)
{
	auto stream = Join("listener");
	auto* client = ClientOf("listener");
	auto* channel = Temporary("heard");
	// The channel is freed once its last member leaves; its id outlives it.
	const int32_t heardId = channel->id;
	EXPECT_TRUE(Server().Channels().Listeners().SessionsOf(channel->id).empty());
	Server().Channels().Listeners().Add(client->session, channel->id);
	Server().Channels().Listeners().Add(client->session, 0);
	EXPECT_EQ(Server().Channels().Listeners().ChannelsOf(client->session), std::set<int32_t>({0, heardId}));
	EXPECT_TRUE(Server().Channels().Listeners().IsListening(client->session, heardId));

	// A temporary channel removed: a new channel with its id has no listeners.
	auto member = Join("member");
	// Listening is not membership: someone has to enter the channel and leave it before it is
	// removed.
	Server().Channels().Join(channel, ClientOf("member"));
	Server().Channels().Join(Server().Channels().Find(0), ClientOf("member"));
	auto* reused = Temporary("reused");
	ASSERT_EQ(reused->id, heardId);
	EXPECT_TRUE(Server().Channels().Listeners().SessionsOf(reused->id).empty());
	// Only the removed channel's entry went; the one for the root remains.
	EXPECT_EQ(Server().Channels().Listeners().ChannelsOf(client->session), std::set<int32_t>({0}));

	// A client gone: the next client with its session hears nothing.
	int32_t session = client->session;
	// The session number is copied beforehand because the client pointer must not be used once the
	// stream is closed.
	stream->Close();
	auto next = Join("next");
	// "member" is still connected, so the number given out again is the listener's.
	ASSERT_EQ(ClientOf("next")->session, session);
	EXPECT_TRUE(Server().Channels().Listeners().ChannelsOf(ClientOf("next")->session).empty());
	EXPECT_TRUE(Server().Channels().Listeners().SessionsOf(0).empty());
}
}
}
