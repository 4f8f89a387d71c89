#pragma once

// The in-memory ban list, in the order bans were added. A ban matches a
// client by identity hash when it holds one, otherwise by the client's
// address under the ban's prefix mask. Used under serverLock only.

#include "messages.h"

#include "PeerAddress.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>

struct VoiceClient;

struct VoiceBan
{
	std::array<uint8_t, 20> hash{};
	net::PeerAddress address;
	int32_t mask = 0;
	std::string reason;
	std::string name;
	int64_t time = 0;
	uint32_t duration = 0;
};

const std::list<VoiceBan>& BanList();
void KickBanClient(VoiceClient* client, const std::string& reason);
bool IsClientBanned(const VoiceClient* client);
void PruneExpiredBans();
MumbleMessage* BuildBanListMessage();
void ClearBanList();
void ReplaceBanList(MumbleMessage* message, int count);

// True when the first `mask` bits of the two 16-byte hosts are equal.
bool HostMatchesPrefix(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int32_t mask);
