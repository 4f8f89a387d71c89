/*
 * Acts on the control messages a voice client sends, changing the server's shared state and
 * answering or broadcasting the result. Handle finds the row for the message type in kDispatch,
 * calls its handler and then releases the message, so a handler that sends the incoming message on
 * has to retain it first. Before a client is authenticated, only Version and Authenticate get
 * through. AdmissionRefusal decides on the first Authenticate, and AdmitClient then builds keys,
 * channel and codecs and sends the client its starting picture of the server. Later handlers often
 * correct the incoming message in place and broadcast that same message.
 */
#include "VoiceHandler.h"

#include "CodecChoice.h"
#include "VoiceBans.h"
#include "VoiceChannels.h"
#include "VoiceClients.h"
#include "VoiceKeySource.h"
#include "VoiceRelay.h"
#include "VoiceSettings.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace ky
{
namespace
{
// Indexed by the value of Refusal in RefusalText, so the order here must match the enum, and a new
// refusal needs its text at the same position.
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
// In bytes, unlike the user name limit: AddClientToken compares it with the string's size.
constexpr size_t kMaxTokenLength = 63;
// In bytes, for a channel's name and its description alike; a text of exactly 512 bytes is still
// accepted.
constexpr size_t kMaxChannelTextLength = 512;
// Version 1.2.3, one byte each for minor and patch. Its complement serves as the version filter,
// which picks the clients before it.
constexpr uint32_t kRecordingNoticeVersion = 0x10203;

constexpr const char* kCeltWarning =
	"<strong>WARNING:</strong> Your client doesn't support the CELT codec, you won't be able to talk to or hear "
	"most clients. Please make sure your client was built with CELT support.";

// The type number and T must belong to the same protobuf message. The payload lives inside the
// returned message, so the pointer must not be used once the message has been given away.
template<typename T>
VoiceMessage* NewMessage(int32_t type, T** payload)
{
	auto* message = CreateMessage(type);
	*payload = &PayloadOf<T>(message);
	return message;
}

// Stores all of the message's tokens or none: both limits are tested before the first token is
// stored, so a refused list leaves the client's tokens as they were.
void AddClientToken(VoiceClient* client, const MumbleProto::Authenticate& auth)
{
	// A sum equal to the limit is already refused, so a client holds at most kMaxClientTokens - 1
	// tokens.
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
		VOICE_LOG_DEBUG("Adding token to client '%s'", client->username.value_or(""));
		client->StoreToken(token);
	}
}

bool IsUtf8Continuation(char byte)
{
	// Continuation bytes have the form 10xxxxxx. An accented e is C3 A9: C3 masks to C0 and counts
	// as a start, A9 masks to 80 and doesn't, so the two bytes are one character.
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
	// Stops at the first byte of the character after the wanted ones, so the cut can't split a
	// character. With C3 A9 61 and one character, C3 raises seen to 1, A9 is passed over and 61
	// ends the loop at 2 bytes. A shorter text is returned whole.
	for (size_t seen = 0; end < text.size(); ++end)
	{
		if (!IsUtf8Continuation(text[end]) && seen++ == characters)
		{
			break;
		}
	}
	return text.substr(0, end);
}

// Needs GenerateKey to have run. The nonces are named from the receiver's side: the server nonce
// is the one this server encrypts with, the client nonce the one it expects the client to encrypt
// with.
void SendCryptSetup(VoiceClient* client)
{
	MumbleProto::CryptSetup* crypt;
	auto* message = NewMessage(kMsgCryptSetup, &crypt);
	crypt->set_key(client->crypt.key.data(), client->crypt.key.size());
	crypt->set_server_nonce(client->crypt.encryptNonce.data(), client->crypt.encryptNonce.size());
	crypt->set_client_nonce(client->crypt.decryptNonce.data(), client->crypt.decryptNonce.size());
	client->Send(message);
}

// Returned unsent, because callers must first broadcast the move that takes the user out of the
// channel.
VoiceMessage* ChannelRemoveMessage(int32_t channelId)
{
	MumbleProto::ChannelRemove* remove;
	auto* message = NewMessage(kMsgChannelRemove, &remove);
	remove->set_channel_id(channelId);
	return message;
}

void SetStats(MumbleProto::UserStats::Stats* stats, uint32_t good, uint32_t late, uint32_t lost, uint32_t resync)
{
	stats->set_good(good);
	stats->set_late(late);
	stats->set_lost(lost);
	stats->set_resync(resync);
}
}

const char* RefusalText(Refusal refusal)
{
	return kRefusalTexts[int(refusal)];
}

// Refuses a single request with a readable reason; the client stays connected.
void SendPermissionDenied(VoiceClient* client, Refusal refusal)
{
	MumbleProto::PermissionDenied* denied;
	auto* message = NewMessage(kMsgPermissionDenied, &denied);
	denied->set_type(MumbleProto::PermissionDenied::Text);
	denied->set_reason(RefusalText(refusal));
	client->Send(message);
}

// Only tells the client why. Ending the connection is left to the caller, which marks the client
// for closing afterwards.
void SendReject(VoiceClient* client, const std::string& reason, int type)
{
	MumbleProto::Reject* reject;
	auto* message = NewMessage(kMsgReject, &reject);
	reject->set_type(MumbleProto::Reject::RejectType(type));
	reject->set_reason(reason);
	VOICE_LOG_CLIENT_INFO(client, "Server reject reason: %s", reason);
	client->Send(message);
}

VoiceHandler::VoiceHandler(VoiceClients& clients, VoiceChannels& channels, VoiceBans& bans, CodecChoice& codecs,
                           VoiceRelay& relay, const VoiceSettings& settings, VoiceKeySource& keys)
    : m_clients(clients), m_channels(channels), m_bans(bans), m_codecs(codecs), m_relay(relay), m_settings(settings),
      m_keys(keys)
{
}

// Fields that are absent leave the earlier values alone. The version number matters later, as
// broadcasts with a version filter go by it.
void VoiceHandler::HandleVersion(VoiceClient* client, VoiceMessage* message)
{
	const auto& version = PayloadOf<MumbleProto::Version>(message);
	VOICE_LOG_DEBUG("Version message received");
	if (version.has_version())
	{
		client->version = version.version();
		VOICE_LOG_DEBUG("Client version 0x%x", client->version);
	}
	if (version.has_release())
	{
		client->release = version.release();
		VOICE_LOG_DEBUG("Client release %s", version.release());
	}
	if (version.has_os())
	{
		client->os = version.os();
		VOICE_LOG_DEBUG("Client OS %s", version.os());
	}
	if (version.has_os_version())
	{
		client->osVersion = version.os_version();
		VOICE_LOG_DEBUG("Client OS version %s", version.os_version());
	}
}

// Returns the reject type and text, or nullopt when the client may enter. The first test that
// fails decides the reason, so a banned client hears of the ban even when the server is also full.
std::optional<std::pair<int, std::string>> VoiceHandler::AdmissionRefusal(VoiceClient* client, const std::string& name)
{
	if (m_bans.IsBanned(client))
	{
		VOICE_LOG_INFO("Client is banned. Disconnecting");
		return std::make_pair(int(MumbleProto::Reject::None), std::string("You were banned from the server"));
	}
	for (auto* other : m_clients.List())
	{
		// Unauthenticated clients don't reserve a name, which also keeps the newcomer from
		// clashing with itself. The comparison is by bytes, so "Bob" and "bob" are different
		// names.
		if (other->authenticated && other->username &&
		    CharacterPrefix(*other->username, kMaxUsernameLength) == CharacterPrefix(name, kMaxUsernameLength))
		{
			VOICE_LOG_DEBUG("Username already in use");
			return std::make_pair(int(MumbleProto::Reject::UsernameInUse), std::string("Username already in use"));
		}
	}
	// The longest accepted name has 127 characters. Counted this way, 127 two-byte letters pass
	// although they take 254 bytes.
	if (name.empty() || CharacterCount(name) >= kMaxUsernameLength)
	{
		VOICE_LOG_DEBUG("Invalid username");
		return std::make_pair(int(MumbleProto::Reject::InvalidUsername), std::string("Invalid username"));
	}
	int32_t maxUsers = m_settings.GetInt(kConfMaxUsers);
	if (m_clients.Count() >= maxUsers)
	{
		return std::make_pair(int(MumbleProto::Reject::ServerFull),
		                      fmt::sprintf("Server is full (max %d users)", maxUsers));
	}
	return std::nullopt;
}

// Goes through the channels twice: first each channel with its parent, then the links. A link may
// point to a channel later in the list, and by the second pass the client has been told of them
// all.
void VoiceHandler::SendChannelTree(VoiceClient* client)
{
	for (auto* channel : m_channels.List())
	{
		MumbleProto::ChannelState* state;
		auto* message = NewMessage(kMsgChannelState, &state);
		state->set_channel_id(channel->id);
		// The root, channel 0, is sent without a parent.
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
		VOICE_LOG_DEBUG("Send channel info: %s", channel->name);
		client->Send(message);
	}
	for (auto* channel : m_channels.List())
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
		client->Send(message);
	}
}

// First announces the newcomer to the others, then describes each authenticated client to the
// newcomer. The newcomer's own state is in the second part too, as it is already marked
// authenticated. User name and channel are used unchecked, so both must be set before the call.
void VoiceHandler::SendUserStates(VoiceClient* client)
{
	MumbleProto::UserState* announce;
	auto* message = NewMessage(kMsgUserState, &announce);
	announce->set_session(client->session);
	announce->set_name(*client->username);
	announce->set_channel_id(client->channel->id);
	if (m_channels.Default()->silent)
	{
		announce->set_suppress(true);
	}
	m_clients.SendToAllExcept(client, message);

	for (auto* other : m_clients.List())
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
		// Also brings the stored flag in line with the channel, for every authenticated client.
		// HandleUserState compares against this flag to tell whether a move changes the
		// suppression.
		other->isSuppressed = other->channel->silent;
		state->set_suppress(other->isSuppressed);
		// These flags are sent only when on; the newcomer has no earlier value that an "off" would
		// have to correct.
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
		for (int32_t id : m_channels.Listeners().ChannelsOf(other->session))
		{
			state->add_listening_channel_add(id);
		}
		client->Send(userState);
	}
}

// The order matters: the tokens must be stored before the admin test looks for one, and the client
// must be authenticated and in a channel before SendUserStates describes it.
void VoiceHandler::AdmitClient(VoiceClient* client, const MumbleProto::Authenticate& auth)
{
	client->authenticated = true;
	client->username = auth.username();
	if (auth.tokens_size() > 0)
	{
		AddClientToken(client, auth);
	}
	auto adminPassword = m_settings.GetText(kConfAdminPassword).value_or("");
	// Without an admin password in the settings nobody becomes admin; the test for empty keeps an
	// empty token from matching.
	if (!adminPassword.empty() && client->HasToken(adminPassword))
	{
		client->isAdmin = true;
		VOICE_LOG_CLIENT_INFO(client, "User provided admin password");
	}

	// Reset clears the counters, GenerateKey then makes the state valid, and only after that is
	// there a key to send.
	client->crypt.Reset();
	client->crypt.GenerateKey(m_keys);
	SendCryptSetup(client);

	m_channels.Join(m_channels.Default(), client);

	VOICE_LOG_DEBUG("Client %d has %d CELT codecs", client->session, auth.celt_versions_size());
	if (auth.celt_versions_size() > 0)
	{
		client->codecCount = auth.celt_versions_size();
		for (int32_t codec : auth.celt_versions())
		{
			client->AddCodec(codec);
			VOICE_LOG_DEBUG("Client %d CELT codec ver 0x%x", client->session, codec);
		}
	}
	else
	{
		// A client that lists no CELT versions is entered with this one, so its codec list is not
		// empty.
		client->AddCodec(kCeltCodec070);
		client->codecCount = 1;
		m_clientWithoutCelt = true;
	}
	if (auth.has_opus() && auth.opus())
	{
		client->opus = true;
	}
	// Runs once the client's codecs and Opus flag are recorded. The state is read after it, so the
	// CodecVersion message below carries the outcome of this check.
	m_codecs.Check(client);

	const auto& codecs = m_codecs.State();
	MumbleProto::CodecVersion* codecVersion;
	auto* codecMessage = NewMessage(kMsgCodecVersion, &codecVersion);
	codecVersion->set_alpha(codecs.codecAlpha);
	codecVersion->set_beta(codecs.codecBeta);
	codecVersion->set_prefer_alpha(codecs.preferAlpha);
	codecVersion->set_opus(codecs.serverOpus);
	client->Send(codecMessage);

	if (!codecs.serverOpus && client->opus && m_clientWithoutCelt)
	{
		client->SendServerText(kCeltWarning);
	}

	SendChannelTree(client);
	SendUserStates(client);

	// ServerSync tells the client that the initial state is complete, so it has to follow the
	// channels and users.
	MumbleProto::ServerSync* sync;
	auto* syncMessage = NewMessage(kMsgServerSync, &sync);
	sync->set_session(client->session);
	sync->set_welcome_text(m_settings.GetText(kConfWelcomeText).value_or(""));
	sync->set_max_bandwidth(m_settings.GetInt(kConfMaxBandwidth));
	client->Send(syncMessage);

	MumbleProto::ServerConfig* config;
	auto* configMessage = NewMessage(kMsgServerConfig, &config);
	config->set_allow_html(true);
	config->set_message_length(512);
	config->set_image_message_length(0);
	client->Send(configMessage);

	VOICE_LOG_CLIENT_INFO(client, "User %s authenticated", *client->username);
}

void VoiceHandler::HandleAuthenticate(VoiceClient* client, VoiceMessage* message)
{
	const auto& auth = PayloadOf<MumbleProto::Authenticate>(message);
	VOICE_LOG_DEBUG("Authenticate message received");
	if (client->authenticated)
	{
		// A repeated Authenticate only replaces the tokens; name and admin status stay. The old
		// ones go first so that they don't count against the limit. An empty or refused list
		// therefore leaves the client with none.
		client->ClearTokens();
		if (auth.tokens_size() > 0)
		{
			VOICE_LOG_DEBUG("Tokens in auth message from '%s'. n_tokens = %d", client->username.value_or(""),
			          auth.tokens_size());
			AddClientToken(client, auth);
		}
		return;
	}

	if (auto refusal = AdmissionRefusal(client, auth.username()))
	{
		SendReject(client, refusal->second, refusal->first);
		client->MarkForClose();
		return;
	}
	AdmitClient(client, auth);
}

void VoiceHandler::HandlePing(VoiceClient* client, VoiceMessage* message)
{
	const auto& ping = PayloadOf<MumbleProto::Ping>(message);
	auto& crypt = client->crypt;
	// The remote counters are the client's view of the packets it got from the server. A counter
	// that is absent keeps its last value.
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
	VOICE_LOG_DEBUG("Ping <-: %d %d %d %d", crypt.remoteGood, crypt.remoteLate, crypt.remoteLost, crypt.remoteResync);
	// Copied without a presence test, so a field the client leaves out becomes 0.
	client->udpPingAvg = ping.udp_ping_avg();
	client->udpPingVar = ping.udp_ping_var();
	client->tcpPingAvg = ping.tcp_ping_avg();
	client->tcpPingVar = ping.tcp_ping_var();
	client->udpPackets = ping.udp_packets();
	client->tcpPackets = ping.tcp_packets();

	MumbleProto::Ping* reply;
	auto* replyMessage = NewMessage(kMsgPing, &reply);
	// The timestamp goes back unchanged, which lets the client work out the round trip by its own
	// clock.
	reply->set_timestamp(ping.timestamp());
	reply->set_good(crypt.good);
	reply->set_late(crypt.late);
	reply->set_lost(crypt.lost);
	reply->set_resync(crypt.resync);
	VOICE_LOG_DEBUG("Ping ->: %d %d %d %d", crypt.good, crypt.late, crypt.lost, crypt.resync);
	client->Send(replyMessage);
}

void VoiceHandler::HandleCryptSetup(VoiceClient* client, VoiceMessage* message)
{
	const auto& setup = PayloadOf<MumbleProto::CryptSetup>(message);
	VOICE_LOG_DEBUG("Voice channel crypt resync requested");
	// The message has two uses: with a nonce the client says where its own sealing now stands,
	// without one it asks for the server's.
	if (setup.has_client_nonce())
	{
		// A nonce is 16 bytes; any other length would be read past or cut.
		const auto& nonce = setup.client_nonce();
		if (nonce.size() == client->crypt.decryptNonce.size())
		{
			CryptBlock start;
			std::memcpy(start.data(), nonce.data(), nonce.size());
			// Setting the nonce alone would not do: the replay history must be refilled to suit
			// it, or old entries could make new packets look repeated.
			client->crypt.StartDecryptNonce(start);
			client->crypt.resync++;
		}
		return;
	}
	MumbleProto::CryptSetup* reply;
	auto* replyMessage = NewMessage(kMsgCryptSetup, &reply);
	// Encrypt steps the nonce before it seals a packet. If byte 0 is 41 here, the next packet
	// carries 42, just what a receiver that starts from 41 takes as in order.
	reply->set_server_nonce(client->crypt.encryptNonce.data(), client->crypt.encryptNonce.size());
	client->Send(replyMessage);
}

// Applies the change, then broadcasts the same message, corrected on the way, to everyone
// including the sender. The target is the sender unless an admin names another session.
void VoiceHandler::HandleUserState(VoiceClient* client, VoiceMessage* message)
{
	auto& state = PayloadOf<MumbleProto::UserState>(message);
	VoiceClient* target = client;
	if (state.has_session() && int32_t(state.session()) != client->session)
	{
		if (!client->isAdmin)
		{
			SendPermissionDenied(client, Refusal::PermissionDenied);
			return;
		}
		target = m_clients.FindBySession(int32_t(state.session()), false);
		if (!target)
		{
			VOICE_LOG_WARN("Client with sessionID %d not found", int(state.session()));
			return;
		}
	}
	// Tested before anything is changed, so one of these fields refuses the whole message.
	if (state.has_user_id() || state.has_suppress() || state.has_priority_speaker() || state.has_texture())
	{
		SendPermissionDenied(client, Refusal::NotSupported);
		return;
	}
	// Both are overwritten by the server, so the broadcast names the real sender whatever the
	// client filled in.
	state.set_session(target->session);
	state.set_actor(client->session);

	// Only collected here and added after the channel move, since a refused move returns early.
	// Unknown channels and those with a password are left out.
	std::vector<VoiceChannel*> listenAdd;
	for (uint32_t id : state.listening_channel_add())
	{
		auto* channel = m_channels.Find(int32_t(id));
		if (channel && !channel->password)
		{
			listenAdd.push_back(channel);
		}
	}

	// Deaf implies mute, and not mute implies not deaf. Deafening writes mute into the message,
	// where the next block picks it up: deaf = true with mute = false ends as deaf and mute. A
	// lone mute = false clears deaf as well. This block must stay before the mute block.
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
	// The self pair is tied together in the same way and needs the same order.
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
	// The notice goes out only when the value changes, so repeating the current state doesn't
	// produce another text.
	if (state.has_recording() && state.recording() != client->recording)
	{
		client->recording = state.recording();
		MumbleProto::TextMessage* notice;
		auto* noticeMessage = NewMessage(kMsgTextMessage, &notice);
		notice->add_tree_id(0);
		notice->set_message(fmt::sprintf(client->recording ? "User %s started recording" : "User %s stopped recording",
		                                 client->username.value_or("")));
		// The complement selects the clients older than 1.2.3.
		m_clients.SendToAllExceptVersion(nullptr, noticeMessage, ~kRecordingNoticeVersion);
	}

	// Held back until the user state has been broadcast, so that clients see the user leave the
	// channel before it disappears.
	VoiceMessage* channelRemove = nullptr;
	if (state.has_channel_id())
	{
		int32_t channelId = int32_t(state.channel_id());
		auto test = m_channels.TestJoinById(channelId, target);
		if (test.notFound || test.noEnter)
		{
			return;
		}
		// The password stops only a client's own join. With another target the sender is an admin,
		// whose move goes through without it.
		if (test.wrongPassword && target == client)
		{
			SendPermissionDenied(client, Refusal::WrongChannelPassword);
			return;
		}
		// A result above 0 is the id of a channel that was removed by the move; the clients still
		// have to be told.
		int32_t removed = m_channels.JoinById(channelId, target);
		if (removed > 0)
		{
			VOICE_LOG_DEBUG("Removing channel ID %d", removed);
			channelRemove = ChannelRemoveMessage(removed);
		}
		// Suppression enters the message only when the move changes it.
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
		// Whoever joins a channel need not listen to it from outside as well. The entry added here
		// is carried out by the removal loop below, so it must come before that loop.
		if (m_channels.Listeners().IsListening(target->session, channelId))
		{
			state.add_listening_channel_remove(uint32_t(channelId));
		}
	}

	for (auto* channel : listenAdd)
	{
		m_channels.Listeners().Add(target->session, channel->id);
	}
	// Runs after the additions: a channel named in both lists ends up not listened to.
	for (uint32_t id : state.listening_channel_remove())
	{
		if (auto* channel = m_channels.Find(int32_t(id)))
		{
			m_channels.Listeners().Remove(target->session, channel->id);
		}
	}

	// A plugin context is kept with the client, and a message that carries one is not broadcast.
	if (state.has_plugin_context())
	{
		client->pluginContext = state.plugin_context();
	}
	else
	{
		// The send uses up one reference and Handle releases another at the end, hence the extra
		// one.
		RetainMessage(message);
		m_clients.SendToAllExcept(nullptr, message);
	}
	if (channelRemove)
	{
		m_clients.SendToAllExcept(nullptr, channelRemove);
	}
}

// Serves one purpose, creating a temporary channel and moving its creator into it. A message with
// a channel id would be about an existing channel and is refused.
void VoiceHandler::HandleChannelState(VoiceClient* client, VoiceMessage* message)
{
	auto& state = PayloadOf<MumbleProto::ChannelState>(message);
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
	auto* parent = m_channels.Find(int32_t(state.parent()));
	if (!parent)
	{
		return;
	}
	// Names need to be unique only among the channels of one parent.
	for (auto* sibling : parent->subChannels)
	{
		if (sibling->name == state.name())
		{
			SendPermissionDenied(client, Refusal::ChannelExists);
			return;
		}
	}
	if (parent->temporary)
	{
		SendPermissionDenied(client, Refusal::ParentIsTemporary);
		return;
	}

	std::optional<std::string> description;
	if (state.has_description())
	{
		description = state.description();
	}
	auto* channel = m_channels.Create(state.name(), description);
	channel->temporary = true;
	if (state.has_position())
	{
		channel->position = state.position();
	}
	m_channels.AddSub(parent, channel);

	// With the new id filled in, the request itself becomes the announcement. It goes out before
	// the user state below, which would otherwise name a channel the clients don't know.
	state.set_channel_id(uint32_t(channel->id));
	RetainMessage(message);
	m_clients.SendToAllExcept(nullptr, message);

	MumbleProto::UserState* move;
	auto* moveMessage = NewMessage(kMsgUserState, &move);
	move->set_session(client->session);
	move->set_channel_id(channel->id);
	if (client->isSuppressed)
	{
		move->set_suppress(false);
		client->isSuppressed = false;
	}
	m_clients.SendToAllExcept(nullptr, moveMessage);

	// Joining may remove the channel the creator came from. Its removal is announced last, when
	// clients have already seen the creator move.
	int32_t removed = m_channels.Join(channel, client);
	if (removed > 0)
	{
		VOICE_LOG_DEBUG("Removing channel ID %d", removed);
		m_clients.SendToAllExcept(nullptr, ChannelRemoveMessage(removed));
	}
}

void VoiceHandler::HandleUserRemove(VoiceClient* client, VoiceMessage* message)
{
	auto& remove = PayloadOf<MumbleProto::UserRemove>(message);
	if (!client->isAdmin)
	{
		SendPermissionDenied(client, Refusal::PermissionDenied);
		return;
	}
	auto* target = m_clients.FindBySession(int32_t(remove.session()), false);
	if (!target)
	{
		VOICE_LOG_WARN("Client with sessionId %d not found", int(remove.session()));
		return;
	}
	remove.set_session(target->session);
	remove.set_actor(client->session);
	// If the settings don't allow bans, a ban request still removes the target, as a plain kick.
	if (remove.ban() && m_settings.GetBool(kConfAllowBan))
	{
		m_bans.KickBan(target, remove.reason());
	}
	else
	{
		VOICE_LOG_CLIENT_INFO(target, "User kicked. Reason: '%s'", remove.reason().empty() ? "N/A" : remove.reason());
	}
	// Broadcast before the target is marked for closing, so the target is among the receivers and
	// can learn the reason and who acted.
	RetainMessage(message);
	m_clients.SendToAllExcept(nullptr, message);
	target->MarkForClose();
}

void VoiceHandler::HandleBanList(VoiceClient* client, VoiceMessage* message)
{
	auto& list = PayloadOf<MumbleProto::BanList>(message);
	if (!client->isAdmin)
	{
		SendPermissionDenied(client, Refusal::PermissionDenied);
		return;
	}
	// A query is answered with the current list; any other message hands its own entries to the
	// ban store, even when there are none.
	if (list.query())
	{
		client->Send(m_bans.BuildListMessage());
		return;
	}
	m_bans.Replace(message, list.bans_size());
}

void VoiceHandler::HandlePermissionQuery(VoiceClient* client, VoiceMessage* message)
{
	// The answer depends only on admin status, not on the channel asked about. The request itself
	// is sent back, so its other fields return unchanged.
	PayloadOf<MumbleProto::PermissionQuery>(message).set_permissions(client->isAdmin ? kAdminPermissions
	                                                                                    : kUserPermissions);
	RetainMessage(message);
	client->Send(message);
}

void VoiceHandler::HandleUserStats(VoiceClient* client, VoiceMessage* message)
{
	const auto& request = PayloadOf<MumbleProto::UserStats>(message);
	// Details are given unless the request explicitly sets stats_only to true.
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
	auto* target = m_clients.FindBySession(session, true);
	if (!target)
	{
		return;
	}

	MumbleProto::UserStats* stats;
	auto* reply = NewMessage(kMsgUserStats, &stats);
	const auto& crypt = target->crypt;
	stats->set_session(target->session);
	// Named by direction of travel: from_client is what this server counted on receipt,
	// from_server what the client last reported in a ping.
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
	// The timers run in microseconds; 90,500,000 gives 90, as the division drops the fraction.
	stats->set_onlinesecs(uint32_t(TimerElapsed(target->connectTime) / 1'000'000));
	stats->set_idlesecs(uint32_t(TimerElapsed(target->idleTime) / 1'000'000));
	client->Send(reply);
}

void VoiceHandler::HandleUdpTunnel(VoiceClient* client, VoiceMessage* message)
{
	// A client that tunnels its voice gets voice back the same way.
	client->usesUdp = false;
	const auto& packet = PayloadOf<MumbleProto::UDPTunnel>(message).packet();
	// Tunnelled packets skip Decrypt, since they arrive over the control connection and not as
	// sealed UDP. The bytes still belong to the message, which Handle releases after this call.
	m_relay.Route(client, reinterpret_cast<const uint8_t*>(packet.data()), packet.size());
}

void VoiceHandler::HandleVoiceTarget(VoiceClient* client, VoiceMessage* message)
{
	const auto& voiceTarget = PayloadOf<MumbleProto::VoiceTarget>(message);
	uint32_t id = voiceTarget.id();
	// Target 0 is normal speech and the loopback id echoes to the speaker; neither can be
	// redefined.
	if (id == 0 || id >= kVoiceTargetLoopback)
	{
		return;
	}
	// Each message replaces the target as a whole, so one without entries leaves it empty.
	client->voiceTargets.Reset(int32_t(id));
	for (const auto& entry : voiceTarget.targets())
	{
		for (uint32_t session : entry.session())
		{
			client->voiceTargets.AddSession(int32_t(id), int32_t(session));
		}
		if (entry.has_channel_id())
		{
			client->voiceTargets.AddChannel(int32_t(id), int32_t(entry.channel_id()), entry.links(), entry.children());
		}
	}
}

void VoiceHandler::RefuseAsUnsupported(VoiceClient* client, VoiceMessage* message)
{
	SendPermissionDenied(client, Refusal::NotSupported);
}

// Having a row makes the type a known one: it still restarts the idle time, but logs no warning.
void VoiceHandler::Ignore(VoiceClient* client, VoiceMessage* message)
{
}

// The last column tells whether a message counts as activity. Pings, for one, are sent without the
// user doing anything and would keep the idle time near zero.
const VoiceHandler::DispatchRow VoiceHandler::kDispatch[] = {
	{kMsgVersion, &VoiceHandler::HandleVersion, true},
	{kMsgUDPTunnel, &VoiceHandler::HandleUdpTunnel, false},
	{kMsgAuthenticate, &VoiceHandler::HandleAuthenticate, true},
	{kMsgPing, &VoiceHandler::HandlePing, false},
	{kMsgChannelRemove, &VoiceHandler::RefuseAsUnsupported, true},
	{kMsgChannelState, &VoiceHandler::HandleChannelState, true},
	{kMsgUserRemove, &VoiceHandler::HandleUserRemove, true},
	{kMsgUserState, &VoiceHandler::HandleUserState, true},
	{kMsgBanList, &VoiceHandler::HandleBanList, true},
	// Text messages are off in the built-in settings.
	{kMsgTextMessage, &VoiceHandler::Ignore, true},
	{kMsgCryptSetup, &VoiceHandler::HandleCryptSetup, false},
	{kMsgUserList, &VoiceHandler::RefuseAsUnsupported, true},
	{kMsgVoiceTarget, &VoiceHandler::HandleVoiceTarget, false},
	{kMsgPermissionQuery, &VoiceHandler::HandlePermissionQuery, false},
	{kMsgUserStats, &VoiceHandler::HandleUserStats, false},
};

const VoiceHandler::DispatchRow* VoiceHandler::FindDispatch(int32_t type)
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

// Takes over the caller's reference and gives it up exactly once on each path.
void VoiceHandler::Handle(VoiceClient* client, VoiceMessage* message)
{
	// Dropped without an answer, and without restarting the idle time.
	if (!client->authenticated && message->type != kMsgVersion && message->type != kMsgAuthenticate)
	{
		ReleaseMessage(message);
		return;
	}
	const auto* row = FindDispatch(message->type);
	if (!row)
	{
		// An unknown type still counts as activity.
		TimerRestart(client->idleTime);
		VOICE_LOG_WARN("Message %d not handled", message->type);
		ReleaseMessage(message);
		return;
	}
	if (row->restartsIdle)
	{
		TimerRestart(client->idleTime);
	}
	(this->*row->handle)(client, message);
	ReleaseMessage(message);
}
}
