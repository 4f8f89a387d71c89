#pragma once

// The in-memory ban list, in the order bans were added. A ban matches a
// client by identity hash when it holds one, otherwise by the client's
// address under the ban's prefix mask. Used under the voice server's state
// lock only.

#include "VoiceMessage.h"

#include "PeerAddress.h"

#include <array>
#include <cstdint>
#include <list>
#include <string>

namespace ky
{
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

class VoiceBans
{
public:
	// In the order the bans were added.
	const std::list<VoiceBan>& List() const { return m_bans; }
	void KickBan(const VoiceClient* client, const std::string& reason);
	bool IsBanned(const VoiceClient* client) const;
	void PruneExpired();
	VoiceMessage* BuildListMessage() const;
	// The entries of a BanList message replace every ban.
	void Replace(VoiceMessage* message, int count);

private:
	std::list<VoiceBan> m_bans;
};

// True when the first `mask` bits of the two 16-byte hosts are equal.
bool HostMatchesPrefix(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int32_t mask);
}
