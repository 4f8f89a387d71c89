// The protocol state machine, driven through the transport as a client
// would drive it.

#include "VoiceTestSupport.h"

#include "VoiceHandler.h"

namespace ky
{
namespace
{
class Handler : public VoiceTest
{
protected:
	// Takes every waiting frame and keeps just the denial, so frames a test still wants must be
	// read before this call. If there is no denial the check fails and a default message is
	// returned, which lets the caller's comparison fail too instead of using a null pointer.
	MumbleProto::PermissionDenied Denial(const fwRefContainer<FakeStream>& stream)
	{
		auto frames = stream->TakeFrames();
		const Frame* frame = FindFrame(frames, kMsgPermissionDenied);
		EXPECT_TRUE(frame);
		return frame ? frame->As<MumbleProto::PermissionDenied>() : MumbleProto::PermissionDenied();
	}

	// Works like Denial and can be called after the server has closed the stream, because the
	// frames already sent remain readable.
	MumbleProto::Reject Rejection(const fwRefContainer<FakeStream>& stream)
	{
		auto frames = stream->TakeFrames();
		const Frame* frame = FindFrame(frames, kMsgReject);
		EXPECT_TRUE(frame);
		return frame ? frame->As<MumbleProto::Reject>() : MumbleProto::Reject();
	}

	// An empty body is cut only once a byte follows it: a Ping comes after.
	void SendEmpty(const fwRefContainer<FakeStream>& stream, int32_t type)
	{
		// Both frames travel in one delivery, so the Ping's first byte completes the empty one. An
		// authenticated client also gets an answer to that Ping, and tests that list the reply
		// frames have to expect it.
		auto bytes = RawFrame(type, "");
		MumbleProto::Ping ping;
		ping.set_timestamp(1);
		auto next = EncodeFrame(kMsgPing, ping);
		bytes.insert(bytes.end(), next.begin(), next.end());
		stream->Deliver(bytes);
	}

	// Sends no tokens and leaves the answer in the stream for the caller to inspect.
	void Authenticate(const fwRefContainer<FakeStream>& stream, const std::string& name)
	{
		MumbleProto::Authenticate auth;
		auth.set_username(name);
		Send(stream, kMsgAuthenticate, auth);
	}
};

TEST_F(Handler, GreetingFollowsAuthenticationInOrder)
{
	auto stream = Connect();
	MumbleProto::Version version;
	version.set_version(0x10204);
	version.set_os("Linux");
	Send(stream, kMsgVersion, version);
	MumbleProto::Authenticate auth;
	auth.set_username("first");
	auth.add_celt_versions(kCeltCodec070);
	auth.set_opus(true);
	Send(stream, kMsgAuthenticate, auth);

	// Nothing was taken since Connect, so the list starts with the Version the server sent at
	// connection. The channel must come before the user placed in it, and ServerSync after both.
	auto frames = stream->TakeFrames();
	EXPECT_EQ(TypesOf(frames),
	          std::vector<int32_t>({kMsgVersion, kMsgCryptSetup, kMsgCodecVersion, kMsgCodecVersion, kMsgChannelState,
	                                kMsgUserState, kMsgServerSync, kMsgServerConfig}));
	ASSERT_EQ(frames.size(), 8u);

	auto crypt = frames[1].As<MumbleProto::CryptSetup>();
	const auto& state = ClientOf("first")->crypt;
	// The nonces are named from the two ends: what the server encrypts with is server_nonce, what
	// it decrypts with is client_nonce. Swapping them would leave each side unable to read the
	// other.
	EXPECT_EQ(crypt.key(), std::string(state.key.begin(), state.key.end()));
	EXPECT_EQ(crypt.server_nonce(), std::string(state.encryptNonce.begin(), state.encryptNonce.end()));
	EXPECT_EQ(crypt.client_nonce(), std::string(state.decryptNonce.begin(), state.decryptNonce.end()));
	EXPECT_NE(crypt.key(), std::string(16, '\0'));

	auto codec = frames[3].As<MumbleProto::CodecVersion>();
	EXPECT_EQ(codec.alpha(), kCeltCodec070);
	EXPECT_TRUE(codec.prefer_alpha());
	EXPECT_TRUE(codec.opus());

	// Byte for byte: root channel, the user, the sync and the configuration.
	EXPECT_EQ(frames[4].body, std::string("\x08\x00\x1a\x04Root\x2a\x09The root.", 19));
	// The literal is split before "first" because a hex escape takes every hex digit that follows:
	// written together, \x05f would be read as one character.
	EXPECT_EQ(frames[5].body, std::string("\x08\x01\x1a\x05" "first" "\x28\x00\x40\x00", 13));
	EXPECT_EQ(frames[6].body, std::string("\x08\x01\x10\x80\xe5\x08\x1a\x13Welcome to Brantle!", 27));
	EXPECT_EQ(frames[7].body, std::string("\x18\x01\x20\x80\x04\x28\x00", 7));
	EXPECT_EQ(ClientOf("first")->os, "Linux");
}

TEST_F(Handler, AuthenticateWithoutVersionIsAdmittedAndEarlyPingIgnored)
{
	auto stream = Connect();
	stream->TakeFrames();
	// The newest client is last in the list. The pointer is used again after authentication, which
	// works on the same record.
	auto* client = Server().Clients().List().back();
	VoiceTimer idleBefore = client->idleTime;
	MumbleProto::Ping ping;
	ping.set_timestamp(5);
	Send(stream, kMsgPing, ping);
	EXPECT_TRUE(stream->TakeFrames().empty());
	// A Ping before authentication gets no answer and must not count as activity either, so the
	// idle time stays as it was.
	EXPECT_EQ(client->idleTime, idleBefore);

	Authenticate(stream, "direct");
	auto frames = stream->TakeFrames();
	EXPECT_TRUE(FindFrame(frames, kMsgServerSync));
	EXPECT_TRUE(client->authenticated);
}

TEST_F(Handler, SecondClientIsAnnouncedAndSeesTheFirst)
{
	auto first = Join("first");
	auto second = Join("second");
	auto announced = first->TakeFrames();
	// Join has already taken the greeting of "first", so the one frame left is the arrival of the
	// second client. Fields that do not apply, such as suppress, are left out rather than sent as
	// false.
	ASSERT_EQ(announced.size(), 1u);
	auto state = announced[0].As<MumbleProto::UserState>();
	EXPECT_EQ(state.session(), 2u);
	EXPECT_EQ(state.name(), "second");
	EXPECT_EQ(state.channel_id(), 0u);
	EXPECT_FALSE(state.has_suppress());

	auto third = Connect();
	third->TakeFrames();
	Authenticate(third, "third");
	std::vector<std::string> seen;
	for (const auto& frame : third->TakeFrames())
	{
		if (frame.type == kMsgUserState)
		{
			seen.push_back(frame.As<MumbleProto::UserState>().name());
		}
	}
	// A newcomer is told of the users in the order they joined and of itself last.
	EXPECT_EQ(seen, std::vector<std::string>({"first", "second", "third"}));
}

TEST_F(Handler, AdmissionRefusalsRejectAndClose)
{
	auto taken = Join("taken");
	struct Case
	{
		std::string name;
		MumbleProto::Reject::RejectType type;
		const char* reason;
	};
	// The 128-character name is one over the limit; the 127-character one after the loop shows the
	// last length that is admitted.
	const Case cases[] = {
		{"taken", MumbleProto::Reject::UsernameInUse, "Username already in use"},
		{"", MumbleProto::Reject::InvalidUsername, "Invalid username"},
		{std::string(128, 'n'), MumbleProto::Reject::InvalidUsername, "Invalid username"},
	};
	for (const auto& c : cases)
	{
		auto stream = Connect();
		stream->TakeFrames();
		Authenticate(stream, c.name);
		// The Reject has to be sent before the stream is closed, otherwise the client would never
		// learn the reason.
		auto reject = Rejection(stream);
		EXPECT_EQ(reject.type(), c.type) << c.name;
		EXPECT_EQ(reject.reason(), c.reason);
		EXPECT_TRUE(stream->closed);
	}
	auto longest = Connect();
	Authenticate(longest, std::string(127, 'n'));
	EXPECT_FALSE(longest->closed);
}

// Appends a whole UTF-8 sequence count times, which the fill constructor of std::string can't do
// for characters of several bytes.
std::string Repeated(std::string_view character, size_t count)
{
	std::string text;
	for (size_t i = 0; i < count; ++i)
	{
		text += character;
	}
	return text;
}

TEST_F(Handler, NameLengthCountsCharactersNotBytes)
{
	struct Case
	{
		std::string name;
		bool accepted;
	};
	// The limit is 127 characters whatever their size: 70 two-byte characters are 140 bytes and
	// pass, and 127 three-byte ones are 381 bytes and pass as well. A limit on bytes would refuse
	// them.
	const Case cases[] = {
		{Repeated("\u00e9", 70), true},
		{Repeated("\u00e9", 127), true},
		{Repeated("\u00e9", 128), false},
		{Repeated("\u20ac", 127), true},
		{Repeated("\U0001F600", 128), false},
	};
	for (const auto& c : cases)
	{
		auto stream = Connect();
		stream->TakeFrames();
		Authenticate(stream, c.name);
		EXPECT_EQ(!stream->closed, c.accepted) << c.name.size() << " bytes";
		if (!c.accepted)
		{
			EXPECT_EQ(Rejection(stream).type(), MumbleProto::Reject::InvalidUsername);
		}
		else
		{
			EXPECT_TRUE(ClientOf(c.name));
		}
	}
}

TEST_F(Handler, NamesInUseAreComparedOverTheirFirst128Characters)
{
	// 127 two-byte characters: 254 bytes, more than 128, all of them compared.
	std::string accented = Repeated("\u00e9", 126);
	// The two names share 126 two-byte characters and differ only in the letter after them, at
	// byte 253. A comparison that stopped after 128 bytes would take them for the same name and
	// refuse the second client.
	Join(accented + "a");
	auto other = Connect();
	other->TakeFrames();
	Authenticate(other, accented + "b");
	EXPECT_FALSE(other->closed);

	auto same = Connect();
	same->TakeFrames();
	Authenticate(same, accented + "a");
	EXPECT_EQ(Rejection(same).type(), MumbleProto::Reject::UsernameInUse);
}

TEST_F(Handler, NameCheckIgnoresClientsThatHaveNotAuthenticated)
{
	// This connection has no name yet and stays open throughout; it must neither block a name nor
	// be dropped when another client authenticates.
	auto waiting = Connect();
	auto stream = Connect();
	Authenticate(stream, "free");
	EXPECT_TRUE(ClientOf("free"));
	EXPECT_FALSE(waiting->closed);
}

TEST_F(Handler, FullServerCountsTheNewcomer)
{
	TestInstance instance;
	// With sv_maxClients at 1 the user limit becomes 2, so the limit follows the server instance
	// instead of a fixed setting.
	ConVar<std::string> maxClients(instance.GetComponent<console::Context>(), "sv_maxClients", ConVar_None, "1");
	TestVoiceSettings().SetServerInstance(&instance);
	EXPECT_EQ(TestVoiceSettings().GetInt(kConfMaxUsers), 2);

	auto one = Join("one");
	// This one never authenticates but still takes a place: with "one" and "three" there are three
	// connections against a limit of 2, and the third is refused at authentication.
	auto two = Connect();
	auto three = Connect();
	Authenticate(three, "three");
	auto reject = Rejection(three);
	EXPECT_EQ(reject.type(), MumbleProto::Reject::ServerFull);
	EXPECT_EQ(reject.reason(), "Server is full (max 2 users)");
	// The instance is a local of this test. The settings outlive it, so they must let go of the
	// pointer before it is destroyed.
	TestVoiceSettings().SetServerInstance(nullptr);
}

TEST_F(Handler, BannedClientIsRejected)
{
	auto admin = Join("admin");
	// The ban is placed on the host of "admin". The next connection comes from the same default
	// host, so it is refused under a different name.
	Server().Bans().KickBan(ClientOf("admin"), "test");
	auto stream = Connect();
	stream->TakeFrames();
	Authenticate(stream, "banned");
	auto reject = Rejection(stream);
	EXPECT_EQ(reject.type(), MumbleProto::Reject::None);
	EXPECT_EQ(reject.reason(), "You were banned from the server");
}

TEST_F(Handler, TokenLimits)
{
	struct Case
	{
		int count;
		size_t length;
		const char* refusal;
		int stored;
	};
	// The limits are 31 tokens and 63 characters each, tested on both sides. Breaking one drops
	// the whole set (stored is 0) but not the client, which is still admitted and found by name
	// below.
	const Case cases[] = {
		{32, 4, "Too many tokens", 0},
		{31, 63, nullptr, 31},
		{2, 64, "Too long token", 0},
	};
	for (const auto& c : cases)
	{
		auto stream = Connect();
		stream->TakeFrames();
		MumbleProto::Authenticate auth;
		auth.set_username(fmt::sprintf("tokens%d", c.count));
		for (int i = 0; i < c.count; ++i)
		{
			// The last letter repeats after 26 tokens, so the case with 31 holds five duplicates.
			// All 31 are expected to be stored, which shows that repeated tokens are kept.
			auth.add_tokens(std::string(c.length - 1, 't') + char('A' + i % 26));
		}
		Send(stream, kMsgAuthenticate, auth);
		auto frames = stream->TakeFrames();
		const Frame* denied = FindFrame(frames, kMsgPermissionDenied);
		if (c.refusal)
		{
			ASSERT_TRUE(denied) << c.count;
			EXPECT_EQ(denied->As<MumbleProto::PermissionDenied>().reason(), c.refusal);
			EXPECT_EQ(denied->As<MumbleProto::PermissionDenied>().type(), MumbleProto::PermissionDenied::Text);
		}
		else
		{
			EXPECT_FALSE(denied) << c.count;
		}
		EXPECT_EQ(ClientOf(auth.username())->tokenCount, c.stored);
		stream->Close();
	}
}

TEST_F(Handler, AdminPasswordMakesAnAdminOnlyAtAuthenticationAndIsNeverLogged)
{
	SetVoiceVariable("mumble_adminPass", "Hunter2-Secret");
	SetVoiceVariable("mumble_logLevel", "3");
	VoiceLogCapture log;
	// The token differs from the configured password in case only and still makes the client an
	// admin.
	auto admin = Join("admin", {"hunter2-SECRET"});
	EXPECT_TRUE(ClientOf("admin")->isAdmin);
	EXPECT_TRUE(log.Contains("INFO: User provided admin password - [1] admin@"));
	for (const auto& line : log.Lines())
	{
		// The search leaves out the first letter, so it finds both the configured "Hunter2" and
		// the "hunter2" the client sent.
		EXPECT_EQ(line.find("unter2"), std::string::npos) << line;
	}

	// A second Authenticate replaces the token list, here with an empty one, but does not take
	// away the admin right gained at the first.
	SendEmpty(admin, kMsgAuthenticate);
	EXPECT_EQ(ClientOf("admin")->tokenCount, 0);
	EXPECT_TRUE(ClientOf("admin")->isAdmin);

	auto later = Join("later");
	// The same password sent after authentication is stored as an ordinary token and grants
	// nothing.
	MumbleProto::Authenticate withToken;
	withToken.add_tokens("Hunter2-Secret");
	Send(later, kMsgAuthenticate, withToken);
	EXPECT_EQ(ClientOf("later")->tokenCount, 1);
	EXPECT_FALSE(ClientOf("later")->isAdmin);
}

TEST_F(Handler, PermissionQueryAnswerDependsOnAdmin)
{
	SetVoiceVariable("mumble_adminPass", "pw");
	auto admin = Join("admin", {"pw"});
	auto user = Join("user");
	// The arrival of "user" was announced to the admin; without taking that frame the loop would
	// not find exactly one.
	admin->TakeFrames();
	// The admin's mask holds all bits of the user's and adds 0x30030. A wrong mask would make
	// clients offer actions that are refused, or hide ones that are allowed.
	for (auto& [stream, expected] : {std::pair{admin, 0x30d3eu}, std::pair{user, 0xd0eu}})
	{
		MumbleProto::PermissionQuery query;
		query.set_channel_id(0);
		Send(stream, kMsgPermissionQuery, query);
		auto frames = stream->TakeFrames();
		ASSERT_EQ(frames.size(), 1u);
		auto answer = frames[0].As<MumbleProto::PermissionQuery>();
		EXPECT_EQ(answer.permissions(), expected);
		// Channel 0 must be present in the answer explicitly, because its value equals the default
		// of an unset field.
		EXPECT_TRUE(answer.has_channel_id());
	}
}

TEST_F(Handler, UserStateRules)
{
	auto self = Join("self");
	auto other = Join("other");
	self->TakeFrames();

	MumbleProto::UserState foreign;
	// Sessions are numbered from 1 in the order of joining, so 2 is "other". A user without admin
	// rights can't mute somebody else.
	foreign.set_session(2);
	foreign.set_mute(true);
	Send(self, kMsgUserState, foreign);
	EXPECT_EQ(Denial(self).reason(), "Permission denied");
	EXPECT_FALSE(ClientOf("other")->mute);

	MumbleProto::UserState unsupported;
	unsupported.set_priority_speaker(true);
	Send(self, kMsgUserState, unsupported);
	EXPECT_EQ(Denial(self).reason(), "Not supported by Brantle");

	MumbleProto::UserState deafen;
	// Deafening oneself implies muting oneself, and the relayed state must say so although the
	// client did not send self_mute.
	deafen.set_self_deaf(true);
	Send(self, kMsgUserState, deafen);
	auto relayed = other->TakeFrames();
	ASSERT_EQ(relayed.size(), 1u);
	auto state = relayed[0].As<MumbleProto::UserState>();
	EXPECT_EQ(state.session(), 1u);
	EXPECT_EQ(state.actor(), 1u);
	EXPECT_TRUE(state.self_mute());
	EXPECT_TRUE(ClientOf("self")->selfDeaf);

	auto* closed = Server().Channels().Create("closed", std::nullopt);
	closed->noEnter = true;
	Server().Channels().AddSub(Server().Channels().Find(0), closed);
	// One message carries an allowed change and a refused move. The unmute takes effect and also
	// lifts the deafness, but the user stays in the root channel and the others are told nothing.
	MumbleProto::UserState blocked;
	blocked.set_self_mute(false);
	blocked.set_channel_id(uint32_t(closed->id));
	Send(self, kMsgUserState, blocked);
	EXPECT_FALSE(ClientOf("self")->selfMute);
	EXPECT_FALSE(ClientOf("self")->selfDeaf);
	EXPECT_TRUE(other->TakeFrames().empty());
	EXPECT_EQ(ClientOf("self")->channel->id, 0);
}

TEST_F(Handler, PasswordChannelTakesTheTokenInAnyCase)
{
	auto member = Join("member", {"Door"});
	auto stranger = Join("stranger");
	auto* locked = Server().Channels().Create("locked", std::nullopt);
	// The member's token is "Door", which matches because case is ignored. The stranger has no
	// token at all and stays in the root channel.
	locked->password = "dOOR";
	Server().Channels().AddSub(Server().Channels().Find(0), locked);

	MumbleProto::UserState move;
	move.set_channel_id(uint32_t(locked->id));
	Send(stranger, kMsgUserState, move);
	EXPECT_EQ(Denial(stranger).reason(), "Wrong channel password");
	EXPECT_EQ(ClientOf("stranger")->channel->id, 0);
	Send(member, kMsgUserState, move);
	EXPECT_EQ(ClientOf("member")->channel, locked);
}

TEST_F(Handler, ChannelStateRefusals)
{
	auto stream = Join("maker");
	auto* temporary = Server().Channels().Create("temp", std::nullopt);
	temporary->temporary = true;
	Server().Channels().AddSub(Server().Channels().Find(0), temporary);
	auto* existing = Server().Channels().Create("Existing", std::nullopt);
	Server().Channels().AddSub(Server().Channels().Find(0), existing);

	// An absent parent or name stays unset in the message, which differs from parent 0, the root
	// channel. The optional arguments keep those two cases apart.
	auto request = [](std::optional<uint32_t> parent, std::optional<std::string> name, bool temp) {
		MumbleProto::ChannelState state;
		if (parent)
		{
			state.set_parent(*parent);
		}
		if (name)
		{
			state.set_name(*name);
		}
		state.set_temporary(temp);
		return state;
	};
	// A request that names a channel_id asks to change an existing channel, here the root, and is
	// refused even though everything else in it is valid.
	auto withId = request(0, "x", true);
	withId.set_channel_id(0);
	auto longDescription = request(0, "y", true);
	longDescription.set_description(std::string(513, 'd'));

	struct Case
	{
		const char* what;
		MumbleProto::ChannelState state;
		const char* refusal;
	};
	// Each request breaks a single rule and is valid otherwise, so the reason text shows which
	// check answered. When adding a case, keep the rest of its request acceptable.
	const Case cases[] = {
		{"an existing channel", withId, "Not supported by Brantle"},
		{"no parent", request(std::nullopt, "x", true), "Not supported by Brantle"},
		{"no name", request(0, std::nullopt, true), "Not supported by Brantle"},
		{"permanent", request(0, "x", false), "Only temporary channels are supported by Brantle"},
		{"long name", request(0, std::string(513, 'n'), true), "Channel name too long"},
		{"long description", longDescription, "Description too long"},
		{"same name", request(0, "Existing", true), "Channel already exists"},
		{"under a temporary one", request(uint32_t(temporary->id), "x", true), "Parent channel is temporary channel"},
	};
	for (const auto& c : cases)
	{
		Send(stream, kMsgChannelState, c.state);
		EXPECT_EQ(Denial(stream).reason(), c.refusal) << c.what;
	}
	// Root, "temp" and "Existing" make three: no refused request left a channel behind. The next
	// request succeeds because channel names, unlike passwords and tokens, are compared with their
	// case.
	EXPECT_EQ(Server().Channels().List().size(), 3u);
	Send(stream, kMsgChannelState, request(0, "existing", true));
	EXPECT_EQ(Server().Channels().List().size(), 4u);
}

TEST_F(Handler, TemporaryChannelIsCreatedJoinedAndRemovedWhenEmptied)
{
	auto maker = Join("maker");
	auto watcher = Join("watcher");
	maker->TakeFrames();

	MumbleProto::ChannelState create;
	create.set_parent(0);
	create.set_name("party");
	create.set_temporary(true);
	Send(maker, kMsgChannelState, create);

	auto seen = watcher->TakeFrames();
	// The channel has to be announced before the user's move into it, or watchers would be told of
	// a channel they don't know.
	ASSERT_EQ(TypesOf(seen), std::vector<int32_t>({kMsgChannelState, kMsgUserState}));
	auto channel = seen[0].As<MumbleProto::ChannelState>();
	EXPECT_EQ(channel.channel_id(), 1u);
	EXPECT_EQ(channel.name(), "party");
	EXPECT_EQ(seen[1].As<MumbleProto::UserState>().channel_id(), 1u);
	EXPECT_EQ(ClientOf("maker")->channel->id, 1);

	MumbleProto::UserState back;
	back.set_channel_id(0);
	Send(maker, kMsgUserState, back);
	seen = watcher->TakeFrames();
	// Removal runs in the opposite order: the last user leaves first, and only then is the emptied
	// channel taken away, so nobody is ever shown in a removed channel.
	ASSERT_EQ(TypesOf(seen), std::vector<int32_t>({kMsgUserState, kMsgChannelRemove}));
	EXPECT_EQ(seen[1].As<MumbleProto::ChannelRemove>().channel_id(), 1u);
	EXPECT_EQ(Server().Channels().List().size(), 1u);
}

TEST_F(Handler, CryptSetupTakesOnlyAWholeNonce)
{
	auto stream = Join("crypt");
	auto* client = ClientOf("crypt");
	// A copy, so that it still holds the old nonce when the client's record changes.
	auto before = client->crypt.decryptNonce;

	MumbleProto::CryptSetup shortNonce;
	shortNonce.set_client_nonce(std::string(8, 'x'));
	Send(stream, kMsgCryptSetup, shortNonce);
	// A nonce of the wrong length is ignored altogether: nothing is copied in part and no resync
	// is counted.
	EXPECT_EQ(client->crypt.decryptNonce, before);
	EXPECT_EQ(client->crypt.resync, 0u);

	MumbleProto::CryptSetup whole;
	whole.set_client_nonce(std::string(16, 'n'));
	Send(stream, kMsgCryptSetup, whole);
	EXPECT_EQ(std::string(client->crypt.decryptNonce.begin(), client->crypt.decryptNonce.end()), std::string(16, 'n'));
	EXPECT_EQ(client->crypt.resync, 1u);
	EXPECT_TRUE(stream->TakeFrames().empty());

	// Without a nonce the message is a request for the server's. The answer carries the current
	// encrypt nonce but not the key again; the Ping after it belongs to SendEmpty.
	SendEmpty(stream, kMsgCryptSetup);
	auto frames = stream->TakeFrames();
	ASSERT_EQ(TypesOf(frames), std::vector<int32_t>({kMsgCryptSetup, kMsgPing}));
	auto reply = frames[0].As<MumbleProto::CryptSetup>();
	EXPECT_FALSE(reply.has_key());
	EXPECT_EQ(reply.server_nonce(), std::string(client->crypt.encryptNonce.begin(), client->crypt.encryptNonce.end()));
}

TEST_F(Handler, PingIsAnsweredWithTheLocalCounters)
{
	auto stream = Join("pinger");
	MumbleProto::Ping ping;
	ping.set_timestamp(123456789);
	ping.set_good(7);
	ping.set_tcp_ping_avg(2.5f);
	Send(stream, kMsgPing, ping);
	auto frames = stream->TakeFrames();
	ASSERT_EQ(frames.size(), 1u);
	auto reply = frames[0].As<MumbleProto::Ping>();
	EXPECT_EQ(reply.timestamp(), 123456789u);
	// The 7 is the client's own count and is stored as remoteGood. The reply reports the server's
	// count, still 0, so the two must not be mixed up; only the timestamp is echoed.
	EXPECT_EQ(reply.good(), 0u);
	EXPECT_EQ(ClientOf("pinger")->crypt.remoteGood, 7u);
	EXPECT_EQ(ClientOf("pinger")->tcpPingAvg, 2.5f);
}

TEST_F(Handler, UnsupportedRequestsAreRefused)
{
	auto stream = Join("asker");
	MumbleProto::ChannelRemove remove;
	remove.set_channel_id(0);
	Send(stream, kMsgChannelRemove, remove);
	EXPECT_EQ(Denial(stream).reason(), "Not supported by Brantle");
	SendEmpty(stream, kMsgUserList);
	EXPECT_EQ(Denial(stream).reason(), "Not supported by Brantle");

	SetVoiceVariable("mumble_logLevel", "1");
	VoiceLogCapture log;
	MumbleProto::CodecVersion codec;
	// All three fields are required by the message definition, so they are set to let it be
	// encoded and parsed.
	codec.set_alpha(0);
	codec.set_beta(0);
	codec.set_prefer_alpha(true);
	Send(stream, kMsgCodecVersion, codec);
	EXPECT_TRUE(log.Contains("WARN: Message 21 not handled"));
	// An unhandled type is logged but not answered. The queue is empty here because the last
	// Denial also took the Ping reply caused by SendEmpty.
	EXPECT_TRUE(stream->TakeFrames().empty());
}

TEST_F(Handler, KickReachesEveryoneAndClosesTheTargetAfterItsNextBytes)
{
	SetVoiceVariable("mumble_adminPass", "pw");
	auto admin = Join("admin", {"pw"});
	auto target = Join("target");
	auto bystander = Join("bystander");
	admin->TakeFrames();
	target->TakeFrames();

	MumbleProto::UserRemove kick;
	// Session 2 is "target", which first tries to kick itself: without admin rights even that is
	// denied.
	kick.set_session(2);
	Send(target, kMsgUserRemove, kick);
	EXPECT_EQ(Denial(target).reason(), "Permission denied");

	kick.set_reason("behave");
	Send(admin, kMsgUserRemove, kick);
	for (auto* stream : {&admin, &target, &bystander})
	{
		auto frames = (*stream)->TakeFrames();
		ASSERT_FALSE(frames.empty());
		auto removed = frames[0].As<MumbleProto::UserRemove>();
		EXPECT_EQ(removed.session(), 2u);
		EXPECT_EQ(removed.actor(), 1u);
		EXPECT_EQ(removed.reason(), "behave");
	}
	// The kick only marks the connection, so the target can still receive the UserRemove that
	// names the reason. The next bytes it sends, whatever they are, make the server close it.
	EXPECT_FALSE(target->closed);
	Send(target, kMsgPing, MumbleProto::Ping());
	EXPECT_TRUE(target->closed);
	EXPECT_TRUE(Server().Bans().List().empty());
	// The bystander hears of the session a second time when the connection really goes away. A
	// kick alone leaves no ban.
	EXPECT_EQ(TypesOf(bystander->TakeFrames()), std::vector<int32_t>({kMsgUserRemove}));
}

TEST_F(Handler, BanRefusesTheHostOnReconnectButNotAnotherHost)
{
	SetVoiceVariable("mumble_adminPass", "pw");
	auto admin = Join("admin", {"pw"}, "127.0.0.1:1000");
	auto target = Join("target", {}, "127.0.0.2:2000");

	MumbleProto::UserRemove ban;
	ban.set_session(2);
	ban.set_ban(true);
	ban.set_reason("gone");
	Send(admin, kMsgUserRemove, ban);
	// The ban also takes effect on the open connection only when bytes arrive, so the target has
	// to send something.
	Send(target, kMsgPing, MumbleProto::Ping());
	EXPECT_TRUE(target->closed);
	ASSERT_EQ(Server().Bans().List().size(), 1u);

	auto again = Connect("127.0.0.2:2001");
	Authenticate(again, "target");
	EXPECT_EQ(Rejection(again).reason(), "You were banned from the server");

	auto elsewhere = Connect("127.0.0.3:3000");
	Authenticate(elsewhere, "other");
	EXPECT_TRUE(ClientOf("other"));

	MumbleProto::BanList query;
	query.set_query(true);
	// Joins and the removal have left frames with the admin, which would hide the single answer to
	// the query.
	admin->TakeFrames();
	Send(admin, kMsgBanList, query);
	auto frames = admin->TakeFrames();
	ASSERT_EQ(frames.size(), 1u);
	auto list = frames[0].As<MumbleProto::BanList>();
	ASSERT_EQ(list.bans_size(), 1);
	EXPECT_EQ(list.bans(0).name(), "target");
	EXPECT_EQ(list.bans(0).reason(), "gone");

	// An emptied list lets the host back in.
	SendEmpty(admin, kMsgBanList);
	// A BanList without the query flag replaces the stored list, and this one has no entries, so
	// it clears all bans.
	EXPECT_TRUE(Server().Bans().List().empty());
	auto back = Connect("127.0.0.2:2002");
	Authenticate(back, "target");
	EXPECT_TRUE(ClientOf("target"));
}

TEST_F(Handler, UserStatsDescribeTheAskedSession)
{
	auto stream = Join("stats");
	MumbleProto::UserStats ask;
	ask.set_session(1);
	Send(stream, kMsgUserStats, ask);
	auto frames = stream->TakeFrames();
	ASSERT_EQ(frames.size(), 1u);
	auto stats = frames[0].As<MumbleProto::UserStats>();
	EXPECT_EQ(stats.session(), 1u);
	EXPECT_EQ(stats.version().version(), 0x10300u);
	EXPECT_EQ(stats.bandwidth(), 18000u);
	EXPECT_TRUE(stats.opus());

	// Without a session there is nobody to describe, and the request is refused instead of being
	// answered with the sender's own data.
	SendEmpty(stream, kMsgUserStats);
	EXPECT_EQ(Denial(stream).reason(), "Not supported by Brantle");
}
}
}
