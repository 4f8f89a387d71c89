#include "VoiceBans.h"

#include "VoiceClient.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>

namespace ky
{
namespace
{
// Bans made by a kick never expire.
constexpr uint32_t kDefaultBanDuration = 0;

int64_t NowSeconds()
{
	return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
	    .count();
}

std::string HashText(const std::array<uint8_t, 20>& hash)
{
	std::string text;
	for (uint8_t byte : hash)
	{
		text += fmt::sprintf("%02x", byte);
	}
	return text;
}

bool HashIsSet(const std::array<uint8_t, 20>& hash)
{
	return std::any_of(hash.begin(), hash.end(), [](uint8_t byte) { return byte != 0; });
}

// The ban's prefix over the 16-byte IPv6 form of its address.
int32_t MaskInV6Form(const VoiceBan& ban)
{
	return ban.address.GetAddressFamily() == AF_INET ? ban.mask + 96 : ban.mask;
}

net::PeerAddress AddressFromBytes(const std::array<uint8_t, 16>& bytes, bool* isV4)
{
	static constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
	*isV4 = std::memcmp(bytes.data(), kMappedPrefix, sizeof(kMappedPrefix)) == 0;
	if (*isV4)
	{
		sockaddr_in v4{};
		v4.sin_family = AF_INET;
		std::memcpy(&v4.sin_addr, bytes.data() + 12, 4);
		return net::PeerAddress(reinterpret_cast<const sockaddr*>(&v4), sizeof(v4));
	}
	sockaddr_in6 v6{};
	v6.sin6_family = AF_INET6;
	std::memcpy(&v6.sin6_addr, bytes.data(), 16);
	return net::PeerAddress(reinterpret_cast<const sockaddr*>(&v6), sizeof(v6));
}

std::string StartText(int64_t time)
{
	std::time_t seconds = std::time_t(time);
	std::tm utc{};
	gmtime_r(&seconds, &utc);
	char text[32];
	std::strftime(text, sizeof(text), "%Y-%m-%dT%H:%M:%SZ", &utc);
	return text;
}
}

bool HostMatchesPrefix(const std::array<uint8_t, 16>& a, const std::array<uint8_t, 16>& b, int32_t mask)
{
	mask = std::clamp(mask, 0, 128);
	int fullBytes = mask / 8;
	if (std::memcmp(a.data(), b.data(), size_t(fullBytes)) != 0)
	{
		return false;
	}
	int restBits = mask % 8;
	if (restBits == 0)
	{
		return true;
	}
	uint8_t bits = uint8_t(0xFF << (8 - restBits));
	return (a[fullBytes] & bits) == (b[fullBytes] & bits);
}

void VoiceBans::KickBan(const VoiceClient* client, const std::string& reason)
{
	VoiceBan ban;
	ban.hash = client->hash;
	ban.address = client->tcpAddress;
	ban.mask = client->tcpAddress.GetAddressFamily() == AF_INET ? 32 : 128;
	ban.reason = reason;
	ban.name = client->username.value_or("");
	ban.time = NowSeconds();
	ban.duration = kDefaultBanDuration;
	m_bans.push_back(ban);
	VOICE_LOG_CLIENT_INFO(client, "User kickbanned. Reason: '%s' Hash: %s IP: %s Banned for: %d seconds", reason,
	                HashText(ban.hash), client->tcpAddress.GetHost(), int(ban.duration));
}

bool VoiceBans::IsBanned(const VoiceClient* client) const
{
	auto host = client->tcpAddress.GetHostBytesV6();
	return std::any_of(m_bans.begin(), m_bans.end(), [&](const VoiceBan& ban) {
		// Nothing fills identity hashes yet: a zero hash would match every
		// client, so such a ban stands for its address range.
		if (HashIsSet(ban.hash))
		{
			return ban.hash == client->hash;
		}
		return HostMatchesPrefix(ban.address.GetHostBytesV6(), host, MaskInV6Form(ban));
	});
}

void VoiceBans::PruneExpired()
{
	int64_t now = NowSeconds();
	m_bans.remove_if([now](const VoiceBan& ban) { return ban.duration != 0 && ban.time + ban.duration <= now; });
}

VoiceMessage* VoiceBans::BuildListMessage() const
{
	auto* message = CreateBanListMessage();
	for (const auto& ban : m_bans)
	{
		AddBanListEntry(message, ban.address.GetHostBytesV6(), uint32_t(MaskInV6Form(ban)), ban.name, HashText(ban.hash),
		                ban.reason, StartText(ban.time), ban.duration);
	}
	return message;
}

void VoiceBans::Replace(VoiceMessage* message, int count)
{
	m_bans.clear();
	for (int i = 0; i < count; ++i)
	{
		auto entry = ReadBanListEntry(message, i);
		VoiceBan ban;
		bool isV4 = false;
		ban.address = AddressFromBytes(entry.address, &isV4);
		ban.mask = isV4 ? std::min<int32_t>(int32_t(entry.mask), 32) : int32_t(entry.mask);
		ban.reason = entry.reason;
		ban.name = entry.name;
		ban.duration = entry.duration;
		// The list carries its start only as text: a replaced ban's
		// duration counts from the replacement.
		ban.time = NowSeconds();
		m_bans.push_back(ban);
	}
}
}
