#pragma once

// Voice clients: one record per accepted voice stream, the process-wide
// client list in creation order, and the sending side (a pending frame and
// a bounded queue behind it). Everything here runs under serverLock.

#include "crypt.h"
#include "messages.h"
#include "timer.h"
#include "voicetarget.h"

#include "PeerAddress.h"
#include "TcpServer.h"
#include "fwRefCountable.h"

#include <array>
#include <cstdint>
#include <deque>
#include <list>
#include <optional>
#include <string>
#include <vector>

struct VoiceChannel;

namespace ky
{
class UdpInterceptor;
}

struct VoiceClient
{
	fwRefContainer<net::TcpServerStream> stream;
	bool closeRequested = false;
	VoiceCryptState crypt;
	net::PeerAddress tcpAddress;
	net::PeerAddress udpAddress;
	std::deque<uint8_t> receiveQueue;
	std::array<uint8_t, kMaxFrameSize> receiveBuffer{};
	size_t receiveCount = 0;
	std::array<uint8_t, kMaxFrameSize> txBuffer{};
	uint32_t txCount = 0;
	uint32_t txSize = 0;
	int32_t session = 0;
	std::optional<std::string> username;
	bool usesUdp = false;
	bool authenticated = false;
	bool deaf = false, mute = false;
	bool selfDeaf = false, selfMute = false, recording = false;
	bool opus = false;
	std::optional<std::string> os, release, osVersion;
	uint32_t version = 0;
	int32_t codecCount = 0;
	std::vector<int32_t> codecs;
	int32_t availableBandwidth = 0;
	VoiceTimer lastActivity = 0, connectTime = 0, idleTime = 0;
	std::deque<MumbleMessage*> txQueue;
	int32_t txQueueCount = 0;
	VoiceChannel* channel = nullptr;
	std::optional<std::string> pluginContext;
	VoiceTargetList voiceTargets;
	std::vector<std::string> tokens;
	int32_t tokenCount = 0;
	std::array<uint8_t, 20> hash{};
	bool isAdmin = false, isSuppressed = false;
	float udpPingAvg = 0, udpPingVar = 0, tcpPingAvg = 0, tcpPingVar = 0;
	uint32_t udpPackets = 0, tcpPackets = 0;
	// The game socket the client's datagrams came through; its voice goes
	// back the same way. Owned by the server instance, which outlives it.
	ky::UdpInterceptor* udpInterceptor = nullptr;
};

constexpr int kMaxClientTokens = 32;
constexpr uint32_t kServerVersion = 0x10400;

// The list walked by every "each client" loop, oldest first.
const std::list<VoiceClient*>& ClientList();
// Safe without serverLock: the server-list ping reads it on svNetwork.
int32_t CountClients();

VoiceClient* CreateClient(const fwRefContainer<net::TcpServerStream>& stream);
void FreeClient(VoiceClient* client);

int32_t Client_send_message(VoiceClient* client, MumbleMessage* message);
void FlushClientBuffer(VoiceClient* client);
int32_t SendToAllExcept(VoiceClient* except, MumbleMessage* message);
int32_t SendToAllExceptVersion(VoiceClient* except, MumbleMessage* message, uint32_t versionFilter);
int32_t SendUdpToClient(VoiceClient* client, const uint8_t* packet, size_t length);
void SendServerTextMessage(VoiceClient* client, const std::string& text);
void MarkClientForClose(VoiceClient* client);
void AddClientCodec(VoiceClient* client, int32_t codec);

void StoreClientToken(VoiceClient* client, const std::string& token);
void ClearClientTokens(VoiceClient* client);
bool ClientHasToken(const VoiceClient* client, const std::string& token);

// Case-insensitive comparison over at most the first `limit` characters.
bool TextEqualsIgnoreCase(const std::string& a, const std::string& b, size_t limit);

VoiceClient* FindClientBySession(int32_t session, bool authenticatedOnly);

void UpdateBandwidthLimit();
int32_t BandwidthBudget();
void TickClients();
