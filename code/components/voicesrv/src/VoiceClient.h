#pragma once

// One voice client: the record of an accepted voice stream, and its sending
// side (a pending frame and a bounded queue behind it, or a sealed datagram
// for its voice). Used under the voice server's state lock.

#include "VoiceCrypt.h"
#include "VoiceLog.h"
#include "VoiceMessage.h"
#include "VoiceTargets.h"
#include "VoiceTimer.h"

#include "PeerAddress.h"
#include "TcpServer.h"
#include "fwRefCountable.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
class UdpInterceptor;
struct VoiceChannel;

constexpr int kMaxClientTokens = 32;
constexpr uint32_t kServerVersion = 0x10400;
// The largest voice datagram, sealed or tunnelled.
constexpr size_t kMaxVoiceDatagram = 1024;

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
	std::deque<VoiceMessage*> txQueue;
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
	UdpInterceptor* udpInterceptor = nullptr;

	// Takes the message: 0, or -1 when the queue was full and it was dropped.
	int32_t Send(VoiceMessage* message);
	void FlushSendBuffer();
	// Sealed over the game socket when the client's voice comes that way,
	// else tunnelled through its stream.
	void SendVoice(const uint8_t* packet, size_t length);
	void SendServerText(const std::string& text);
	// Releases what waits to be sent.
	void DropQueued();

	void MarkForClose() { closeRequested = true; }
	void AddCodec(int32_t codec) { codecs.push_back(codec); }

	void StoreToken(const std::string& token);
	void ClearTokens();
	bool HasToken(const std::string& token) const;

	VoiceLogSubject LogSubject() const { return {session, username ? *username : std::string_view(), &tcpAddress}; }
};

// Case-insensitive comparison over at most the first `limit` characters.
bool TextEqualsIgnoreCase(const std::string& a, const std::string& b, size_t limit);
}

// An info line about the client, with its suffix.
#define VOICE_LOG_CLIENT_INFO(client, ...)                                  \
	do                                                                      \
	{                                                                       \
		const ::ky::VoiceLogSubject voiceLogSubject = (client)->LogSubject(); \
		VOICE_LOG(::ky::VoiceLogLevel::Info, &voiceLogSubject, __VA_ARGS__); \
	} while (0)
