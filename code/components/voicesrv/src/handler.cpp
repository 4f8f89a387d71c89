/*
 * Handles the control messages of a voice client. HandleClientMessage finds the message type in a
 * table and runs its handler, which changes client, channel or ban state and sends the answers.
 * Until a client is authenticated only version and authenticate messages get through; AdmitClient
 * then sets up its encryption, channel, codecs and view of the server. Many changes are announced
 * by completing the received message and sending that same message to the clients. The dispatcher
 * frees each message after its handler, so a handler that sends it on must retain it first.
 */
#include "handler.h"

#include "ban.h"
#include "channel.h"
#include "client.h"
#include "codec.h"
#include "conf.h"
#include "log.h"
#include "messages.h"
#include "routing.h"
#include "voicetarget.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace
{
// Indexed by the numeric value of Refusal, so the order here must match that enum and a new reason
// needs its text at the same position.
constexpr const char* kRefusalTexts[] = {
	"Permission denied",
	"Not supported by Brantle",
	"Only temporary channels are supported by Brantle",
	"Channel name too long",
	"Description too long",
	"Channel already exists",
	"Parent channel is temporary channel",
	"Wrong channel password",
	"Too many tokens",
	"Too long token",
};

// In characters: names are UTF-8, so a name of accented letters may hold
// twice as many bytes.
constexpr size_t kMaxUsernameLength = 128;
// This limit and the next are compared with size(), so they count bytes and not characters. A text
// of exactly the limit still passes.
constexpr size_t kMaxTokenLength = 63;
constexpr size_t kMaxChannelTextLength = 512;
constexpr uint32_t kRecordingNoticeVersion = 0x10203;

constexpr const char* kCeltWarning =
	"<strong>WARNING:</strong> Your client doesn't support the CELT codec, you won't be able to talk to or hear "
	"most clients. Please make sure your client was built with CELT support.";

// Set the first time a client authenticates without any CELT version;
// never cleared. Guarded by serverLock.
bool g_clientWithoutCelt = false;

// Creates a message and hands back a pointer to the payload inside it. The caller must pair the
// type with the right T, and must finish filling the payload before passing the message to a send
// function.
template<typename T>
MumbleMessage* NewMessage(int32_t type, T** payload)
{
	auto* message = Msg_create(type);
	*payload = &Msg_payload<T>(message);
	return message;
}

// Stores the tokens only after the whole list has passed both checks, so one token that is too
// long keeps the others out as well. The count test includes the tokens already stored, and the
// sum must stay below kMaxClientTokens.
void AddClientToken(VoiceClient* client, const MumbleProto::Authenticate& auth)
{
	if (auth.tokens_size() + client->tokenCount >= kMaxClientTokens)
	{
		SendPermissionDenied(client, Refusal::TooManyTokens);
		return;
	}
	for (const auto& token : auth.tokens())
	{
		if (token.size() > kMaxTokenLength)
		{
			SendPermissionDenied(client, Refusal::TooLongToken);
			return;
		}
	}
	for (const auto& token : auth.tokens())
	{
		// The token may be the admin or a channel password: never logged.
		Log_debug("Adding token to client '%s'", client->username.value_or(""));
		StoreClientToken(client, token);
	}
}

// Can run before authentication. Each field is optional, and one that is absent leaves the stored
// value as it was.
void HandleVersion(VoiceClient* client, MumbleMessage* message)
{
	const auto& version = Msg_payload<MumbleProto::Version>(message);
	Log_debug("Version message received");
	if (version.has_version())
	{
		client->version = version.version();
		Log_debug("Client version 0x%x", client->version);
	}
	if (version.has_release())
	{
		client->release = version.release();
		Log_debug("Client release %s", version.release());
	}
	if (version.has_os())
	{
		client->os = version.os();
		Log_debug("Client OS %s", version.os());
	}
	if (version.has_os_version())
	{
		client->osVersion = version.os_version();
		Log_debug("Client OS version %s", version.os_version());
	}
}

bool IsUtf8Continuation(char byte)
{
	// Continuation bytes have the form 10xxxxxx. An accented e is 0xC3 0xA9: 0xA9 masked with 0xC0
	// gives 0x80, while 0xC3 gives 0xC0 and counts as the start of a character.
	return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

size_t CharacterCount(std::string_view text)
{
	return std::count_if(text.begin(), text.end(), [](char byte) { return !IsUtf8Continuation(byte); });
}

// The text's first `characters` characters.
std::string_view CharacterPrefix(std::string_view text, size_t characters)
{
	size_t end = 0;
	for (size_t seen = 0; end < text.size(); ++end)
	{
		// Only bytes that start a character raise the count, so the cut falls on the start of the
		// next character and never inside one. With a limit of 1, an accented e followed by "a" is
		// cut at offset 2.
		if (!IsUtf8Continuation(text[end]) && seen++ == characters)
		{
			break;
		}
	}
	return text.substr(0, end);
}

// The first check that fails: (type, reason), or nothing.
std::optional<std::pair<int, std::string>> AdmissionRefusal(VoiceClient* client, const std::string& name)
{
	// The order of the checks decides which reason a client sees: a banned client hears about the
	// ban, whatever its name or the number of users.
	if (IsClientBanned(client))
	{
		Log_info("Client is banned. Disconnecting");
		return std::make_pair(int(MumbleProto::Reject::None), std::string("You were banned from the server"));
	}
	for (auto* other : ClientList())
	{
		// Both names are cut to the same number of characters and then compared byte for byte, so
		// names that differ only in letter case count as different.
		if (other->authenticated && other->username &&
		    CharacterPrefix(*other->username, kMaxUsernameLength) == CharacterPrefix(name, kMaxUsernameLength))
		{
			Log_debug("Username already in use");
			return std::make_pair(int(MumbleProto::Reject::UsernameInUse), std::string("Username already in use"));
		}
	}
	// The longest accepted name has 127 characters, since 128 already fails.
	if (name.empty() || CharacterCount(name) >= kMaxUsernameLength)
	{
		Log_debug("Invalid username");
		return std::make_pair(int(MumbleProto::Reject::InvalidUsername), std::string("Invalid username"));
	}
	int32_t maxUsers = getIntConf(kConfMaxUsers);
	if (CountClients() >= maxUsers)
	{
		return std::make_pair(int(MumbleProto::Reject::ServerFull),
		                      fmt::sprintf("Server is full (max %d users)", maxUsers));
	}
	return std::nullopt;
}

// Sends the key with both nonces, so GenerateKey must have run before. The client's nonce is the
// server's decrypt nonce, because each side encrypts with the counter that the other side decrypts
// with.
void SendCryptSetup(VoiceClient* client)
{
	MumbleProto::CryptSetup* crypt;
	auto* message = NewMessage(kMsgCryptSetup, &crypt);
	crypt->set_key(client->crypt.key.data(), client->crypt.key.size());
	crypt->set_server_nonce(client->crypt.encryptNonce.data(), client->crypt.encryptNonce.size());
	crypt->set_client_nonce(client->crypt.decryptNonce.data(), client->crypt.decryptNonce.size());
	Client_send_message(client, message);
}

// Works in two passes. A link may name a channel that comes later in the list, so the links are
// sent only when the client has heard of all the channels.
void SendChannelTree(VoiceClient* client)
{
	for (auto* channel : ChannelList())
	{
		MumbleProto::ChannelState* state;
		auto* message = NewMessage(kMsgChannelState, &state);
		state->set_channel_id(channel->id);
		// Channel 0 is the root and is sent without a parent.
		if (channel->id != 0 && channel->parent)
		{
			state->set_parent(channel->parent->id);
		}
		state->set_name(channel->name);
		if (channel->description)
		{
			state->set_description(*channel->description);
		}
		if (channel->position != 0)
		{
			state->set_position(channel->position);
		}
		Log_debug("Send channel info: %s", channel->name);
		Client_send_message(client, message);
	}
	for (auto* channel : ChannelList())
	{
		if (channel->links.empty())
		{
			continue;
		}
		MumbleProto::ChannelState* state;
		auto* message = NewMessage(kMsgChannelState, &state);
		state->set_channel_id(channel->id);
		for (auto* linked : channel->links)
		{
			state->add_links(linked->id);
		}
		Client_send_message(client, message);
	}
}

// First announces the new client to the others, then sends the new client one state per
// authenticated user. It dereferences the username and the channel, so both must be set before the
// call. The loop does not leave out the client itself.
void SendUserStates(VoiceClient* client)
{
	MumbleProto::UserState* announce;
	auto* message = NewMessage(kMsgUserState, &announce);
	announce->set_session(client->session);
	announce->set_name(*client->username);
	announce->set_channel_id(client->channel->id);
	// AdmitClient has just put the client into the default channel, so that channel decides
	// whether it starts out suppressed.
	if (DefaultChannel()->silent)
	{
		announce->set_suppress(true);
	}
	SendToAllExcept(client, message);

	for (auto* other : ClientList())
	{
		if (!other->authenticated)
		{
			continue;
		}
		MumbleProto::UserState* state;
		auto* userState = NewMessage(kMsgUserState, &state);
		state->set_session(other->session);
		state->set_name(other->username.value_or(""));
		state->set_channel_id(other->channel->id);
		// Sending the list also refreshes this shared flag from the user's channel.
		// HandleUserState later compares against it to announce suppression only when it changes.
		other->isSuppressed = other->channel->silent;
		state->set_suppress(other->isSuppressed);
		if (other->selfDeaf)
		{
			state->set_self_deaf(true);
		}
		if (other->selfMute)
		{
			state->set_self_mute(true);
		}
		if (other->deaf)
		{
			state->set_deaf(true);
		}
		if (other->mute)
		{
			state->set_mute(true);
		}
		if (other->recording)
		{
			state->set_recording(true);
		}
		for (int32_t id : ListenedChannels(other))
		{
			state->add_listening_channel_add(id);
		}
		Client_send_message(client, userState);
	}
}

// Turns an accepted connection into a user. The order matters: the name and the channel must be
// set before SendUserStates reads them, and the keys must exist before SendCryptSetup copies them.
void AdmitClient(VoiceClient* client, const MumbleProto::Authenticate& auth)
{
	client->authenticated = true;
	client->username = auth.username();
	if (auth.tokens_size() > 0)
	{
		AddClientToken(client, auth);
	}
	auto adminPassword = getStrConf(kConfAdminPassword).value_or("");
	// Runs after the tokens are stored, since it searches them. The test for an empty password
	// means that a server without one makes nobody an admin here.
	if (!adminPassword.empty() && ClientHasToken(client, adminPassword))
	{
		client->isAdmin = true;
		Log_info_client(client, "User provided admin password");
	}

	// Reset clears the counters and marks the state invalid; GenerateKey then fills in the key and
	// nonces and marks it valid. In the opposite order the new key would be wiped.
	Reset(client->crypt);
	GenerateKey(client->crypt);
	SendCryptSetup(client);

	JoinChannel(DefaultChannel(), client);

	Log_debug("Client %d has %d CELT codecs", client->session, auth.celt_versions_size());
	if (auth.celt_versions_size() > 0)
	{
		client->codecCount = auth.celt_versions_size();
		for (int32_t codec : auth.celt_versions())
		{
			AddClientCodec(client, codec);
			Log_debug("Client %d CELT codec ver 0x%x", client->session, codec);
		}
	}
	else
	{
		// A client that lists no CELT version is entered with this single codec, so its codec
		// count is 1 and not 0.
		AddClientCodec(client, kCeltCodec070);
		client->codecCount = 1;
		g_clientWithoutCelt = true;
	}
	if (auth.has_opus() && auth.opus())
	{
		client->opus = true;
	}
	// Needs the client's codec list and Opus flag, so it comes after both are recorded. The
	// CodecVersion message below reads the server's choice after this call.
	CheckClientCodecs(client);

	const auto& codecs = CodecState();
	MumbleProto::CodecVersion* codecVersion;
	auto* codecMessage = NewMessage(kMsgCodecVersion, &codecVersion);
	codecVersion->set_alpha(codecs.codecAlpha);
	codecVersion->set_beta(codecs.codecBeta);
	codecVersion->set_prefer_alpha(codecs.preferAlpha);
	codecVersion->set_opus(codecs.serverOpus);
	Client_send_message(client, codecMessage);

	if (!codecs.serverOpus && client->opus && g_clientWithoutCelt)
	{
		SendServerTextMessage(client, kCeltWarning);
	}

	// User states refer to channels by id, so the channel tree goes first. ServerSync follows both
	// and tells the client its own session.
	SendChannelTree(client);
	SendUserStates(client);

	MumbleProto::ServerSync* sync;
	auto* syncMessage = NewMessage(kMsgServerSync, &sync);
	sync->set_session(client->session);
	sync->set_welcome_text(getStrConf(kConfWelcomeText).value_or(""));
	sync->set_max_bandwidth(getIntConf(kConfMaxBandwidth));
	Client_send_message(client, syncMessage);

	MumbleProto::ServerConfig* config;
	auto* configMessage = NewMessage(kMsgServerConfig, &config);
	config->set_allow_html(true);
	config->set_message_length(512);
	config->set_image_message_length(0);
	Client_send_message(client, configMessage);

	Log_info_client(client, "User %s authenticated", *client->username);
}

// The first accepted message admits the client. A later one only replaces the tokens and does not
// look at the admin password again. As the old tokens are cleared first, a new list that
// AddClientToken refuses leaves the client with none.
void HandleAuthenticate(VoiceClient* client, MumbleMessage* message)
{
	const auto& auth = Msg_payload<MumbleProto::Authenticate>(message);
	Log_debug("Authenticate message received");
	if (client->authenticated)
	{
		ClearClientTokens(client);
		if (auth.tokens_size() > 0)
		{
			Log_debug("Tokens in auth message from '%s'. n_tokens = %d", client->username.value_or(""),
			          auth.tokens_size());
			AddClientToken(client, auth);
		}
		return;
	}

	if (auto refusal = AdmissionRefusal(client, auth.username()))
	{
		// The client is still unauthenticated here, so HandleClientMessage goes on dropping
		// everything from it except version and authenticate messages.
		SendReject(client, refusal->second, refusal->first);
		MarkClientForClose(client);
		return;
	}
	AdmitClient(client, auth);
}

// Keeps the counters that the client reports and answers with the server's own. An absent counter
// keeps its last value, while an absent ping or packet figure is stored as protobuf's default of
// zero.
void HandlePing(VoiceClient* client, MumbleMessage* message)
{
	const auto& ping = Msg_payload<MumbleProto::Ping>(message);
	auto& crypt = client->crypt;
	if (ping.has_good())
	{
		crypt.remoteGood = ping.good();
	}
	if (ping.has_late())
	{
		crypt.remoteLate = ping.late();
	}
	if (ping.has_lost())
	{
		crypt.remoteLost = ping.lost();
	}
	if (ping.has_resync())
	{
		crypt.remoteResync = ping.resync();
	}
	Log_debug("Ping <-: %d %d %d %d", crypt.remoteGood, crypt.remoteLate, crypt.remoteLost, crypt.remoteResync);
	client->udpPingAvg = ping.udp_ping_avg();
	client->udpPingVar = ping.udp_ping_var();
	client->tcpPingAvg = ping.tcp_ping_avg();
	client->tcpPingVar = ping.tcp_ping_var();
	client->udpPackets = ping.udp_packets();
	client->tcpPackets = ping.tcp_packets();

	MumbleProto::Ping* reply;
	auto* replyMessage = NewMessage(kMsgPing, &reply);
	// Returned unchanged so that the client can work out the round trip from its own clock.
	reply->set_timestamp(ping.timestamp());
	reply->set_good(crypt.good);
	reply->set_late(crypt.late);
	reply->set_lost(crypt.lost);
	reply->set_resync(crypt.resync);
	Log_debug("Ping ->: %d %d %d %d", crypt.good, crypt.late, crypt.lost, crypt.resync);
	Client_send_message(client, replyMessage);
}

// Serves both directions of a resync. With a nonce, the client gives the point from which the
// server is to go on decrypting; without one, it asks for the nonce the server encrypts with. A
// nonce of the wrong length changes nothing and gets no answer.
void HandleCryptSetup(VoiceClient* client, MumbleMessage* message)
{
	const auto& setup = Msg_payload<MumbleProto::CryptSetup>(message);
	Log_debug("Voice channel crypt resync requested");
	if (setup.has_client_nonce())
	{
		// A nonce is 16 bytes; any other length would be read past or cut.
		const auto& nonce = setup.client_nonce();
		if (nonce.size() == client->crypt.decryptNonce.size())
		{
			CryptBlock start;
			std::memcpy(start.data(), nonce.data(), nonce.size());
			// Also refills the replay history to suit the new nonce. Setting decryptNonce alone
			// would leave entries from the old sequence, and packets that arrive out of order
			// could be taken for replays.
			StartDecryptNonce(client->crypt, start);
			client->crypt.resync++;
		}
		return;
	}
	MumbleProto::CryptSetup* reply;
	auto* replyMessage = NewMessage(kMsgCryptSetup, &reply);
	reply->set_server_nonce(client->crypt.encryptNonce.data(), client->crypt.encryptNonce.size());
	Client_send_message(client, replyMessage);
}

MumbleMessage* ChannelRemoveMessage(int32_t channelId)
{
	MumbleProto::ChannelRemove* remove;
	auto* message = NewMessage(kMsgChannelRemove, &remove);
	remove->set_channel_id(channelId);
	return message;
}

void HandleUserState(VoiceClient* client, MumbleMessage* message)
{
	auto& state = Msg_payload<MumbleProto::UserState>(message);
	VoiceClient* target = client;
	// A message that names the sender's own session is treated like one that names none. Any other
	// session needs admin rights.
	if (state.has_session() && int32_t(state.session()) != client->session)
	{
		if (!client->isAdmin)
		{
			SendPermissionDenied(client, Refusal::PermissionDenied);
			return;
		}
		target = FindClientBySession(int32_t(state.session()), false);
		if (!target)
		{
			Log_warn("Client with sessionID %d not found", int(state.session()));
			return;
		}
	}
	// Tested before the first change, so a message that mixes supported and unsupported fields has
	// no effect at all.
	if (state.has_user_id() || state.has_suppress() || state.has_priority_speaker() || state.has_texture())
	{
		SendPermissionDenied(client, Refusal::NotSupported);
		return;
	}
	// The relayed message must name the user even when the client left the session out, and the
	// actor is set to the real sender whatever the client wrote there.
	state.set_session(target->session);
	state.set_actor(client->session);

	// Unknown channels and channels with a password are passed over without an error. The rest are
	// only collected here, because a refused channel change below returns before any listener is
	// added.
	std::vector<VoiceChannel*> listenAdd;
	for (uint32_t id : state.listening_channel_add())
	{
		auto* channel = Chan_fromId(int32_t(id));
		if (channel && !channel->password)
		{
			listenAdd.push_back(channel);
		}
	}

	// Deafening includes muting, and unmuting ends deafness. This block must come first: with deaf
	// true and mute false in one message, it sets mute to true, and the next block then applies
	// that value, so deaf wins.
	if (state.has_deaf())
	{
		target->deaf = state.deaf();
		if (target->deaf)
		{
			state.set_mute(true);
		}
	}
	if (state.has_mute())
	{
		target->mute = state.mute();
		if (!target->mute)
		{
			state.set_deaf(false);
			target->deaf = false;
		}
	}
	// The same pairing and the same order for the self flags: self-deaf brings self-mute with it,
	// and clearing self-mute clears self-deaf.
	if (state.has_self_deaf())
	{
		client->selfDeaf = state.self_deaf();
		if (client->selfDeaf)
		{
			state.set_self_mute(true);
		}
	}
	if (state.has_self_mute())
	{
		client->selfMute = state.self_mute();
		if (!client->selfMute)
		{
			state.set_self_deaf(false);
			client->selfDeaf = false;
		}
	}
	// Repeating the current value sends no notice.
	if (state.has_recording() && state.recording() != client->recording)
	{
		client->recording = state.recording();
		MumbleProto::TextMessage* notice;
		auto* noticeMessage = NewMessage(kMsgTextMessage, &notice);
		// Tree 0 starts at the root channel, so the notice is addressed to the whole server.
		notice->add_tree_id(0);
		notice->set_message(fmt::sprintf(client->recording ? "User %s started recording" : "User %s stopped recording",
		                                 client->username.value_or("")));
		SendToAllExceptVersion(nullptr, noticeMessage, ~kRecordingNoticeVersion);
	}

	// Held back until the end, so that clients see the user move out before the channel
	// disappears.
	MumbleMessage* channelRemove = nullptr;
	if (state.has_channel_id())
	{
		int32_t channelId = int32_t(state.channel_id());
		auto test = TestJoinChannelById(channelId, target);
		// Ends without an answer to the client, and the message is not relayed.
		if (test.notFound || test.noEnter)
		{
			return;
		}
		// The password stops only users who move themselves. When target is another user the
		// sender is an admin, and the move goes ahead despite a wrong password.
		if (test.wrongPassword && target == client)
		{
			SendPermissionDenied(client, Refusal::WrongChannelPassword);
			return;
		}
		int32_t removed = JoinChannelById(channelId, target);
		// A result above zero is the id of a channel that the move caused to be removed. The root
		// has id 0, so zero never stands for a removed channel.
		if (removed > 0)
		{
			Log_debug("Removing channel ID %d", removed);
			channelRemove = ChannelRemoveMessage(removed);
		}
		// Written into the message only when the state changes: a move from one silent channel to
		// another adds nothing.
		if (test.silent && !target->isSuppressed)
		{
			state.set_suppress(true);
			target->isSuppressed = true;
		}
		else if (!test.silent && target->isSuppressed)
		{
			state.set_suppress(false);
			target->isSuppressed = false;
		}
		// A user does not stay a listener of the channel he has joined. Adding the id to the
		// message makes the removal loop below drop the listener and tells the other clients as
		// well.
		if (IsListeningToChannel(target->session, channelId))
		{
			state.add_listening_channel_remove(uint32_t(channelId));
		}
	}

	// Additions run before removals, so a channel that appears in both lists ends up without the
	// listener.
	for (auto* channel : listenAdd)
	{
		AddChannelListener(target, channel);
	}
	for (uint32_t id : state.listening_channel_remove())
	{
		if (auto* channel = Chan_fromId(int32_t(id)))
		{
			RemoveChannelListener(target, channel);
		}
	}

	if (state.has_plugin_context())
	{
		client->pluginContext = state.plugin_context();
	}
	else
	{
		// The dispatcher frees the message after this handler, so the send needs a reference of
		// its own.
		Msg_retain(message);
		SendToAllExcept(nullptr, message);
	}
	if (channelRemove)
	{
		SendToAllExcept(nullptr, channelRemove);
	}
}

// Creates a temporary channel and moves its creator into it. All the checks come before
// CreateChannel, so a refused request leaves nothing behind.
void HandleChannelState(VoiceClient* client, MumbleMessage* message)
{
	auto& state = Msg_payload<MumbleProto::ChannelState>(message);
	// A channel id would mean a change to an existing channel, which is refused. A new channel
	// needs both a parent and a name.
	if (state.has_channel_id() || !state.has_parent() || !state.has_name())
	{
		SendPermissionDenied(client, Refusal::NotSupported);
		return;
	}
	if (!state.temporary())
	{
		SendPermissionDenied(client, Refusal::OnlyTemporaryChannels);
		return;
	}
	if (state.name().size() > kMaxChannelTextLength)
	{
		SendPermissionDenied(client, Refusal::ChannelNameTooLong);
		return;
	}
	if (state.has_description() && state.description().size() > kMaxChannelTextLength)
	{
		SendPermissionDenied(client, Refusal::DescriptionTooLong);
		return;
	}
	// An unknown parent ends the request without a reply.
	auto* parent = Chan_fromId(int32_t(state.parent()));
	if (!parent)
	{
		return;
	}
	for (auto* sibling : parent->subChannels)
	{
		// Names are compared exactly and only under the same parent, so the same name may be used
		// elsewhere in the tree.
		if (sibling->name == state.name())
		{
			SendPermissionDenied(client, Refusal::ChannelExists);
			return;
		}
	}
	// Keeps this handler from nesting one temporary channel inside another.
	if (parent->temporary)
	{
		SendPermissionDenied(client, Refusal::ParentIsTemporary);
		return;
	}

	// Without a description this stays an empty optional, and SendChannelTree then leaves the
	// field out. A description that is present but empty is kept as a value.
	std::optional<std::string> description;
	if (state.has_description())
	{
		description = state.description();
	}
	auto* channel = CreateChannel(state.name(), description);
	channel->temporary = true;
	if (state.has_position())
	{
		channel->position = state.position();
	}
	AddSubChannel(parent, channel);

	// The request came without an id, so the new one is filled in before relaying. Clients must
	// learn of the channel before the move message below refers to it.
	state.set_channel_id(uint32_t(channel->id));
	Msg_retain(message);
	SendToAllExcept(nullptr, message);

	MumbleProto::UserState* move;
	auto* moveMessage = NewMessage(kMsgUserState, &move);
	move->set_session(client->session);
	move->set_channel_id(channel->id);
	if (client->isSuppressed)
	{
		move->set_suppress(false);
		client->isSuppressed = false;
	}
	SendToAllExcept(nullptr, moveMessage);

	// Joining can remove the channel the creator came from. Its removal is sent after the move
	// message, so clients no longer place the user there.
	int32_t removed = JoinChannel(channel, client);
	if (removed > 0)
	{
		Log_debug("Removing channel ID %d", removed);
		SendToAllExcept(nullptr, ChannelRemoveMessage(removed));
	}
}

// Kicks or bans a user on behalf of an admin. The received message is completed with the actor and
// sent to the clients as the announcement.
void HandleUserRemove(VoiceClient* client, MumbleMessage* message)
{
	auto& remove = Msg_payload<MumbleProto::UserRemove>(message);
	if (!client->isAdmin)
	{
		SendPermissionDenied(client, Refusal::PermissionDenied);
		return;
	}
	auto* target = FindClientBySession(int32_t(remove.session()), false);
	if (!target)
	{
		Log_warn("Client with sessionId %d not found", int(remove.session()));
		return;
	}
	remove.set_session(target->session);
	remove.set_actor(client->session);
	// With bans turned off in the settings, a request to ban is carried out as a plain kick.
	if (remove.ban() && getBoolConf(kConfAllowBan))
	{
		KickBanClient(target, remove.reason());
	}
	else
	{
		Log_info_client(target, "User kicked. Reason: '%s'", remove.reason().empty() ? "N/A" : remove.reason());
	}
	// Sent before the target is marked for closing, so the announcement with its reason is
	// addressed to the target too.
	Msg_retain(message);
	SendToAllExcept(nullptr, message);
	MarkClientForClose(target);
}

void HandleBanList(VoiceClient* client, MumbleMessage* message)
{
	auto& list = Msg_payload<MumbleProto::BanList>(message);
	if (!client->isAdmin)
	{
		SendPermissionDenied(client, Refusal::PermissionDenied);
		return;
	}
	// A query returns the current list. Anything else replaces the stored list as a whole, so
	// sending a list without entries empties it.
	if (list.query())
	{
		Client_send_message(client, BuildBanListMessage());
		return;
	}
	ClearBanList();
	ReplaceBanList(message, list.bans_size());
}

void HandlePermissionQuery(VoiceClient* client, MumbleMessage* message)
{
	// The request itself becomes the answer, so its other fields go back as they came. The
	// permissions depend only on admin status and are the same for every channel.
	Msg_payload<MumbleProto::PermissionQuery>(message).set_permissions(client->isAdmin ? kAdminPermissions
	                                                                                    : kUserPermissions);
	Msg_retain(message);
	Client_send_message(client, message);
}

void SetStats(MumbleProto::UserStats::Stats* stats, uint32_t good, uint32_t late, uint32_t lost, uint32_t resync)
{
	stats->set_good(good);
	stats->set_late(late);
	stats->set_lost(lost);
	stats->set_resync(resync);
}

void HandleUserStats(VoiceClient* client, MumbleMessage* message)
{
	const auto& request = Msg_payload<MumbleProto::UserStats>(message);
	// Details are included unless the client sets stats_only to true; leaving the field out asks
	// for the full answer.
	bool details = !(request.has_stats_only() && request.stats_only());
	int32_t session = 0;
	if (!request.has_session())
	{
		SendPermissionDenied(client, Refusal::NotSupported);
	}
	else
	{
		session = int32_t(request.session());
	}
	auto* target = FindClientBySession(session, true);
	if (!target)
	{
		return;
	}

	MumbleProto::UserStats* stats;
	auto* reply = NewMessage(kMsgUserStats, &stats);
	const auto& crypt = target->crypt;
	stats->set_session(target->session);
	// from_client holds what the server counted while decrypting the target's packets. from_server
	// holds what the target last reported in its pings.
	SetStats(stats->mutable_from_client(), crypt.good, crypt.late, crypt.lost, crypt.resync);
	SetStats(stats->mutable_from_server(), crypt.remoteGood, crypt.remoteLate, crypt.remoteLost, crypt.remoteResync);
	stats->set_udp_packets(target->udpPackets);
	stats->set_tcp_packets(target->tcpPackets);
	stats->set_udp_ping_avg(target->udpPingAvg);
	stats->set_udp_ping_var(target->udpPingVar);
	stats->set_tcp_ping_avg(target->tcpPingAvg);
	stats->set_tcp_ping_var(target->tcpPingVar);
	if (details)
	{
		auto* version = stats->mutable_version();
		version->set_version(target->version);
		if (target->release)
		{
			version->set_release(*target->release);
		}
		if (target->os)
		{
			version->set_os(*target->os);
		}
		if (target->osVersion)
		{
			version->set_os_version(*target->osVersion);
		}
		for (int32_t codec : target->codecs)
		{
			stats->add_celt_versions(codec);
		}
		stats->set_opus(target->opus);
	}
	stats->set_bandwidth(uint32_t(target->availableBandwidth));
	// The timers count microseconds, and the division drops the fraction: 90,500,000 becomes 90
	// seconds.
	stats->set_onlinesecs(uint32_t(TimerElapsed(target->connectTime) / 1'000'000));
	stats->set_idlesecs(uint32_t(TimerElapsed(target->idleTime) / 1'000'000));
	Client_send_message(client, reply);
}

void HandleUdpTunnel(VoiceClient* client, MumbleMessage* message)
{
	// A client that tunnels its voice gets voice back the same way.
	client->usesUdp = false;
	// The packet is handed to RouteVoice as it arrived, without the Decrypt step of the UDP crypt
	// state. The pointer leads into the message, which stays alive until the handler returns.
	const auto& packet = Msg_payload<MumbleProto::UDPTunnel>(message).packet();
	RouteVoice(client, reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
}

void HandleVoiceTarget(VoiceClient* client, MumbleMessage* message)
{
	const auto& voiceTarget = Msg_payload<MumbleProto::VoiceTarget>(message);
	uint32_t id = voiceTarget.id();
	// In the voice protocol target 0 is normal speech and kVoiceTargetLoopback is the echo to
	// oneself, so a client can define only the ids in between.
	if (id == 0 || id >= kVoiceTargetLoopback)
	{
		return;
	}
	// Each message defines the target afresh, so one without entries leaves the target empty.
	ResetVoiceTarget(client, int32_t(id));
	for (const auto& entry : voiceTarget.targets())
	{
		for (uint32_t session : entry.session())
		{
			AddVoiceTargetSession(client, int32_t(id), int32_t(session));
		}
		if (entry.has_channel_id())
		{
			AddVoiceTargetChannel(client, int32_t(id), int32_t(entry.channel_id()), entry.links(), entry.children());
		}
	}
}

void RefuseAsUnsupported(VoiceClient* client, MumbleMessage* message)
{
	SendPermissionDenied(client, Refusal::NotSupported);
}

// Unlike RefuseAsUnsupported it sends no reply. Having a row in the table still spares the log a
// warning about an unhandled message.
void Ignore(VoiceClient* client, MumbleMessage* message)
{
}

// Links a message type to its handler. The handler only borrows the message and must not free it.
struct DispatchRow
{
	int32_t type;
	void (*handle)(VoiceClient*, MumbleMessage*);
	// Counts as a user action for the idle time.
	bool restartsIdle;
};

// Pings, crypt requests and queries do not restart the idle time, since client programs send them
// without the user doing anything. A type without a row is logged and dropped by
// HandleClientMessage.
constexpr DispatchRow kDispatch[] = {
	{kMsgVersion, &HandleVersion, true},
	{kMsgUDPTunnel, &HandleUdpTunnel, false},
	{kMsgAuthenticate, &HandleAuthenticate, true},
	{kMsgPing, &HandlePing, false},
	{kMsgChannelRemove, &RefuseAsUnsupported, true},
	{kMsgChannelState, &HandleChannelState, true},
	{kMsgUserRemove, &HandleUserRemove, true},
	{kMsgUserState, &HandleUserState, true},
	{kMsgBanList, &HandleBanList, true},
	// Text messages are off in the built-in settings.
	{kMsgTextMessage, &Ignore, true},
	{kMsgCryptSetup, &HandleCryptSetup, false},
	{kMsgUserList, &RefuseAsUnsupported, true},
	{kMsgVoiceTarget, &HandleVoiceTarget, false},
	{kMsgPermissionQuery, &HandlePermissionQuery, false},
	{kMsgUserStats, &HandleUserStats, false},
};

// Returns a pointer into the constant table, which needs no freeing, or null for a type without a
// row.
const DispatchRow* FindDispatch(int32_t type)
{
	for (const auto& row : kDispatch)
	{
		if (row.type == type)
		{
			return &row;
		}
	}
	return nullptr;
}
}

const char* RefusalText(Refusal refusal)
{
	return kRefusalTexts[int(refusal)];
}

void SendPermissionDenied(VoiceClient* client, Refusal refusal)
{
	MumbleProto::PermissionDenied* denied;
	auto* message = NewMessage(kMsgPermissionDenied, &denied);
	// The type is Text for each refusal, so the reason string carries the whole explanation.
	denied->set_type(MumbleProto::PermissionDenied::Text);
	denied->set_reason(RefusalText(refusal));
	Client_send_message(client, message);
}

// Only tells the client. Ending the connection is left to the caller, as HandleAuthenticate does
// with MarkClientForClose.
void SendReject(VoiceClient* client, const std::string& reason, int type)
{
	MumbleProto::Reject* reject;
	auto* message = NewMessage(kMsgReject, &reject);
	reject->set_type(MumbleProto::Reject::RejectType(type));
	reject->set_reason(reason);
	Log_info_client(client, "Server reject reason: %s", reason);
	Client_send_message(client, message);
}

// Takes over the caller's reference to the message and releases it on each path out, so the caller
// must not use the message afterwards.
void HandleClientMessage(VoiceClient* client, MumbleMessage* message)
{
	// Dropped without a reply. The other handlers rely on what AdmitClient sets up, such as the
	// username, the channel and the keys.
	if (!client->authenticated && message->type != kMsgVersion && message->type != kMsgAuthenticate)
	{
		Msg_free(message);
		return;
	}
	const auto* row = FindDispatch(message->type);
	if (!row)
	{
		// A type without a row still counts as user activity.
		TimerRestart(client->idleTime);
		Log_warn("Message %d not handled", message->type);
		Msg_free(message);
		return;
	}
	if (row->restartsIdle)
	{
		TimerRestart(client->idleTime);
	}
	row->handle(client, message);
	// Gives up only the dispatcher's reference; a message that a handler retained and sent on
	// lives until the send is done with it.
	Msg_free(message);
}
