/*
 * Creates and frees the voice client records and sends messages to them. A message is encoded into
 * the client's single frame buffer and written to the stream at once; one that arrives while a
 * frame is pending waits in the queue, which the flush drains by calling the send again. Each send
 * uses up one reference to its message, and the broadcast balances its counting on that. A regular
 * tick refills bandwidth, closes clients that have gone silent and prunes bans.
 */
#include "client.h"

#include "ban.h"
#include "channel.h"
#include "codec.h"
#include "conf.h"
#include "log.h"
#include "udp.h"

#include "core/UdpInterceptor.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>

namespace
{
// Guarded by serverLock, like every record it points to.
std::list<VoiceClient*> g_clients;
// Written under serverLock; also read without it by the server-list ping.
std::atomic<int32_t> g_clientCount = 0;
// What one tick adds to a client's bandwidth, and the starting amount for a new client. It is 0
// until UpdateBandwidthLimit has run, so that must happen before the first client is created.
int32_t g_bandwidthBudget = 0;

// Voice tunnelled over TCP gives way first: with 26 messages waiting another tunnel message is
// dropped, while other types still queue until 151 are waiting.
constexpr int32_t kQueuedTunnelLimit = 25;
constexpr int32_t kQueueLimit = 150;
constexpr uint64_t kClientTimeoutMicroseconds = 60'000'000;
constexpr uint64_t kIdleMarginMilliseconds = 5'000;

// The lowest number from 1 up that no listed client uses, so with 1 and 3 taken it gives 2.
// Numbers are reused, which is why FreeClient must drop the listener entries kept under the
// session.
int32_t FreeSession()
{
	for (int32_t candidate = 1; candidate < std::numeric_limits<int32_t>::max(); ++candidate)
	{
		bool taken = std::any_of(g_clients.begin(), g_clients.end(),
		                         [candidate](const VoiceClient* c) { return c->session == candidate; });
		if (!taken)
		{
			return candidate;
		}
	}
	Log_fatal("Could not find a free session ID");
}

// Only these reach a client before it has authenticated.
bool AllowedBeforeAuthentication(int32_t type)
{
	return type == kMsgVersion || type == kMsgReject;
}
}

const std::list<VoiceClient*>& ClientList()
{
	return g_clients;
}

int32_t CountClients()
{
	return g_clientCount;
}

VoiceClient* CreateClient(const fwRefContainer<net::TcpServerStream>& stream)
{
	auto* client = new VoiceClient();
	client->stream = stream;
	client->tcpAddress = stream->GetPeerAddress();
	client->availableBandwidth = g_bandwidthBudget;
	TimerStart(client->lastActivity);
	TimerStart(client->connectTime);
	TimerStart(client->idleTime);
	client->session = FreeSession();
	g_clients.push_back(client);
	g_clientCount++;

	// Version is one of the two types let through before authentication, so it goes out although
	// the client is new.
	auto* version = Msg_create(kMsgVersion);
	auto& payload = Msg_payload<MumbleProto::Version>(version);
	payload.set_version(kServerVersion);
	payload.set_release("0.2.17");
	payload.set_os("Halvard Core");
	payload.set_os_version("Integrated Mumble server for the Halvard Framework.");
	Client_send_message(client, version);
	return client;
}

void FreeClient(VoiceClient* client)
{
	// Copied because the last step still needs it after the client is deleted.
	bool wasAuthenticated = client->authenticated;
	if (wasAuthenticated)
	{
		int32_t removed = LeaveChannel(client);
		if (removed >= 0)
		{
			auto* remove = Msg_create(kMsgChannelRemove);
			Msg_payload<MumbleProto::ChannelRemove>(remove).set_channel_id(removed);
			SendToAllExcept(client, remove);
		}
		auto* userRemove = Msg_create(kMsgUserRemove);
		Msg_payload<MumbleProto::UserRemove>(userRemove).set_session(client->session);
		SendToAllExcept(client, userRemove);
	}

	for (auto* queued : client->txQueue)
	{
		Msg_free(queued);
	}
	client->txQueue.clear();
	FreeVoiceTargets(client);
	ClearClientTokens(client);
	DropSessionListeners(client->session);
	g_clients.remove(client);
	g_clientCount--;
	delete client;

	if (wasAuthenticated)
	{
		// Runs once the client has left the list, so that its codecs no longer count.
		CheckClientCodecs(nullptr);
	}
}

// Uses up one reference to the message on every path, even when the message is dropped, so a
// caller that needs it afterwards must retain it first. Returns -1 only when a queue limit is hit;
// a message withheld before authentication gives 0.
int32_t Client_send_message(VoiceClient* client, MumbleMessage* message)
{
	if (!client->authenticated && !AllowedBeforeAuthentication(message->type))
	{
		Msg_free(message);
		return 0;
	}

	if (client->txSize != 0)
	{
		if ((client->txQueueCount > kQueuedTunnelLimit && message->type == kMsgUDPTunnel) ||
		    client->txQueueCount > kQueueLimit)
		{
			Msg_free(message);
			return -1;
		}
		client->txQueue.push_back(message);
		client->txQueueCount++;
		Log_debug("Queueing message");
		return 0;
	}

	client->txSize = uint32_t(Msg_MessageToNetwork(message, client->txBuffer.data()));
	client->txCount = 0;
	FlushClientBuffer(client);
	Msg_free(message);
	return 0;
}

// Writes the pending frame, then sends the oldest queued message, which calls back into this
// function, so the two recurse until the queue is empty. txSize must be 0 before that call, or the
// message would go to the back of the queue again.
void FlushClientBuffer(VoiceClient* client)
{
	if (client->txSize != 0)
	{
		std::vector<uint8_t> frame(client->txBuffer.begin(), client->txBuffer.begin() + client->txSize);
		client->stream->Write(std::move(frame));
		client->txCount = 0;
		client->txSize = 0;
	}
	if (client->txSize == 0 && !client->txQueue.empty())
	{
		auto* next = client->txQueue.front();
		client->txQueue.pop_front();
		client->txQueueCount--;
		Client_send_message(client, next);
	}
}

int32_t SendToAllExceptVersion(VoiceClient* except, MumbleMessage* message, uint32_t versionFilter)
{
	// Keeps the message alive while the loop still reads it after earlier sends. Starting from one
	// reference, two immediate sends take the count through 2, 1, 2, 1, and the free after the
	// loop ends it at 0. With no recipients the caller's own reference is left over, hence the
	// second free.
	Msg_retain(message);
	int recipients = 0;
	for (auto* client : g_clients)
	{
		if (client == except)
		{
			continue;
		}
		if (recipients++ > 0)
		{
			Msg_retain(message);
		}
		// 0 passes everyone, a plain version passes itself and newer ones, and an inverted version
		// passes older ones: ~0x10204 has its top bit set, so a client with 0x10203 passes because
		// it is below 0x10204.
		bool passes = versionFilter == 0 || client->version >= versionFilter ||
		              ((versionFilter & 0x80000000u) && client->version < ~versionFilter);
		if (!passes)
		{
			// This client was already counted as a recipient, so its reference is given back here.
			Msg_free(message);
			continue;
		}
		Log_debug("Msg %d to %s refcount %d", message->type, client->username.value_or(""), message->refCount);
		Client_send_message(client, message);
	}
	Msg_free(message);
	if (recipients == 0)
	{
		Msg_free(message);
	}
	return 0;
}

int32_t SendToAllExcept(VoiceClient* except, MumbleMessage* message)
{
	return SendToAllExceptVersion(except, message, 0);
}

int32_t SendUdpToClient(VoiceClient* client, const uint8_t* packet, size_t length)
{
	// Without a working UDP path the packet travels inside a TCP message. The length test also
	// protects the fixed buffer below, which has room for the largest datagram plus the encryption
	// overhead.
	if (!IsValid(client->crypt) || !client->usesUdp || !client->udpInterceptor || length > kMaxVoiceDatagram)
	{
		Client_send_message(client, Msg_createTunnel(packet, length));
		return 0;
	}
	std::array<uint8_t, kMaxVoiceDatagram + kVoiceCryptOverhead> sealed;
	Encrypt(client->crypt, packet, sealed.data(), length);
	client->udpInterceptor->Send(client->udpAddress, std::string_view(reinterpret_cast<const char*>(sealed.data()),
	                                                                   length + kVoiceCryptOverhead));
	return 0;
}

void SendServerTextMessage(VoiceClient* client, const std::string& text)
{
	auto* message = Msg_create(kMsgTextMessage);
	auto& payload = Msg_payload<MumbleProto::TextMessage>(message);
	payload.add_tree_id(0);
	payload.set_message(text);
	Client_send_message(client, message);
}

// Only sets the flag, so the record stays usable after the call.
void MarkClientForClose(VoiceClient* client)
{
	client->closeRequested = true;
}

void AddClientCodec(VoiceClient* client, int32_t codec)
{
	client->codecs.push_back(codec);
}

void StoreClientToken(VoiceClient* client, const std::string& token)
{
	if (client->tokenCount < kMaxClientTokens)
	{
		client->tokens.push_back(token);
		client->tokenCount++;
	}
}

void ClearClientTokens(VoiceClient* client)
{
	client->tokens.clear();
	client->tokenCount = 0;
}

// Text past the limit is ignored: with a limit of 4, "Abcdef" equals "abcdxy", but "abc" and
// "abcd" differ in length.
bool TextEqualsIgnoreCase(const std::string& a, const std::string& b, size_t limit)
{
	size_t length = std::min({a.size(), b.size(), limit});
	if (std::min(a.size(), limit) != std::min(b.size(), limit))
	{
		return false;
	}
	for (size_t i = 0; i < length; ++i)
	{
		// The casts matter because tolower is undefined for negative values other than EOF, and a
		// plain char may be negative.
		if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
		{
			return false;
		}
	}
	return true;
}

bool ClientHasToken(const VoiceClient* client, const std::string& token)
{
	return std::any_of(client->tokens.begin(), client->tokens.end(),
	                   [&token](const std::string& held) { return TextEqualsIgnoreCase(held, token, 64); });
}

VoiceClient* FindClientBySession(int32_t session, bool authenticatedOnly)
{
	for (auto* client : g_clients)
	{
		if (client->session == session && (client->authenticated || !authenticatedOnly))
		{
			return client;
		}
	}
	return nullptr;
}

void UpdateBandwidthLimit()
{
	// Bits to bytes: 144000 / 8 gives 18000.
	g_bandwidthBudget = getIntConf(kConfMaxBandwidth) / 8;
}

int32_t BandwidthBudget()
{
	return g_bandwidthBudget;
}

void TickClients()
{
	// A stream's close frees its client at once on the closing thread. The
	// close is run on the stream's own loop thread, after the walk: a read
	// of that stream waiting for serverLock there must not find its client
	// freed under it.
	std::vector<fwRefContainer<net::TcpServerStream>> timedOut;
	for (auto* client : g_clients)
	{
		Log_debug("Client %s BW available %d", client->username.value_or(""), client->availableBandwidth);
		client->availableBandwidth += g_bandwidthBudget;
		// Unused bandwidth carries over only up to a quarter above the budget: with a budget of
		// 18000 and 10000 left, the sum of 28000 is cut to 22500.
		client->availableBandwidth = std::min(client->availableBandwidth, g_bandwidthBudget + g_bandwidthBudget / 4);
		if (TimerIsElapsed(client->lastActivity, kClientTimeoutMicroseconds))
		{
			Log_info_client(client, "Timeout, closing.");
			timedOut.push_back(client->stream);
		}
		else
		{
			// The TCP layer's own idle time-out (a few seconds, restarted by
			// each read and write) would close a voice client between its
			// pings; the minute above is the rule for voice streams.
			client->stream->ScheduleCallback([stream = client->stream] {
				// In milliseconds: 60000 plus the margin of 5000 makes 65000, which leaves the
				// check above time to act first.
				stream->StartConnectionTimeout(kClientTimeoutMicroseconds / 1000 + kIdleMarginMilliseconds);
			});
		}
	}
	for (auto& stream : timedOut)
	{
		// The callback holds its own reference, so the stream stays alive until it runs, after
		// this vector is gone.
		stream->ScheduleCallback([stream] { stream->Close(); });
	}
	PruneExpiredBans();
}
