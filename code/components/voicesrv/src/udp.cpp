#include "udp.h"

#include "client.h"
#include "conf.h"
#include "log.h"
#include "routing.h"
#include "server.h"

#include "core/UdpInterceptor.h"

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>

namespace
{
constexpr uint64_t kResyncIntervalMicroseconds = 5'000'000;

// The bytes PeerAddress's equality compares.
struct AddressBytesHash
{
	size_t operator()(const net::PeerAddress& address) const
	{
		return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(address.GetSocketAddress()),
		                                                      size_t(address.GetSocketAddressLength())));
	}
};

// Taken by svNetwork (every datagram), the TCP loops (closing clients) and
// the worker (the purge); the inner lock. Every game datagram asks it
// whether its sender is a voice client, and on a big server it holds every
// player's address: a hash, not a tree, so that the asking costs the same
// however many players there are.
std::mutex g_udpCacheLock;
std::unordered_map<net::PeerAddress, bool, AddressBytesHash> g_udpAddressCache;
// Guarded by serverLock.
std::map<net::PeerAddress, int32_t> g_udpDecryptFailures;

enum UdpMessageKind : uint8_t
{
	kUdpPing = 1,
	kUdpOpus = 4,
};

void PutBigEndian32(uint8_t* out, uint32_t value)
{
	out[0] = uint8_t(value >> 24);
	out[1] = uint8_t(value >> 16);
	out[2] = uint8_t(value >> 8);
	out[3] = uint8_t(value);
}

std::optional<bool> CachedValue(const net::PeerAddress& address)
{
	std::lock_guard lock(g_udpCacheLock);
	auto it = g_udpAddressCache.find(address);
	if (it == g_udpAddressCache.end())
	{
		return std::nullopt;
	}
	return it->second;
}

bool IsServerListPing(const uint8_t* data, size_t length)
{
	return length == kServerListPingSize && std::all_of(data, data + 4, [](uint8_t b) { return b == 0; });
}

void AnswerServerListPing(ky::UdpInterceptor* interceptor, const net::PeerAddress& from, const uint8_t* data)
{
	std::array<uint8_t, kServerListReplySize> reply;
	PutBigEndian32(reply.data(), kServerVersion);
	std::copy_n(data + 4, 8, reply.data() + 4);
	PutBigEndian32(reply.data() + 12, uint32_t(CountClients()));
	PutBigEndian32(reply.data() + 16, uint32_t(getIntConf(kConfMaxUsers)));
	PutBigEndian32(reply.data() + 20, uint32_t(getIntConf(kConfMaxBandwidth)));
	interceptor->Send(from, std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
}

bool IsUnbound(const net::PeerAddress& address)
{
	return address.GetAddressFamily() == AF_UNSPEC;
}

// The game socket reports IPv4 senders IPv4-mapped; the control stream may
// not.
bool SameHost(const net::PeerAddress& tcpAddress, const net::PeerAddress& from)
{
	auto fromHost = from.GetHostBytes();
	return tcpAddress.GetHostBytes() == fromHost || tcpAddress.GetHostBytesV6() == fromHost;
}

// A datagram from an address not yet known: the unbound client of that
// host whose key opens it, or nothing.
VoiceClient* BindByDecryption(const net::PeerAddress& from, const uint8_t* data, uint8_t* plain, size_t length)
{
	bool anyCandidate = false;
	for (auto* client : ClientList())
	{
		if (!IsUnbound(client->udpAddress) || !SameHost(client->tcpAddress, from))
		{
			continue;
		}
		anyCandidate = true;
		if (DecryptVoicePacket(client, data, plain, length))
		{
			g_udpDecryptFailures[from] = 0;
			CacheUdpAddress(from, true);
			client->udpAddress = from;
			return client;
		}
	}
	if (anyCandidate)
	{
		int32_t& failures = g_udpDecryptFailures[from];
		if (failures <= kMaxDecryptFailures)
		{
			failures++;
			return nullptr;
		}
	}
	CacheUdpAddress(from, false);
	return nullptr;
}

VoiceClient* FindClientByUdpAddress(const net::PeerAddress& from)
{
	auto& clients = ClientList();
	auto it = std::find_if(clients.begin(), clients.end(), [&from](const VoiceClient* c) { return c->udpAddress == from; });
	return it == clients.end() ? nullptr : *it;
}

void Deliver(VoiceClient* client, const net::PeerAddress& from, const uint8_t* plain, size_t length)
{
	switch (plain[0] >> 5)
	{
		case kUdpPing:
			Log_debug("UDP Ping reply len %d", int(length));
			SendUdpToClient(client, plain, length);
			break;
		case kUdpOpus:
			RouteVoice(client, plain, length);
			break;
		case 0:
		case 2:
		case 3:
			// The older codecs: not relayed.
			break;
		default:
			Log_debug("Unknown UDP message type from %s port %d", client->tcpAddress.ToString(), from.GetPort());
			break;
	}
}
}

bool OnMumbleUdpPacket(ky::UdpInterceptor* interceptor, const net::PeerAddress& from, const uint8_t* data,
                       size_t length, std::chrono::milliseconds waited, bool* handled)
{
	std::optional<bool> cached = CachedValue(from);
	if (cached == false)
	{
		return true;
	}
	if (IsServerListPing(data, length))
	{
		AnswerServerListPing(interceptor, from, data);
		*handled = true;
		return true;
	}
	if (cached == true && waited > kStaleVoice)
	{
		*handled = true;
		return true;
	}

	std::lock_guard lock(ServerLock());
	std::array<uint8_t, kMaxVoiceDatagram> plain{};
	const size_t cryptLength = std::min(length, kMaxVoiceDatagram);
	VoiceClient* client;
	if (!cached)
	{
		client = BindByDecryption(from, data, plain.data(), cryptLength);
		if (!client)
		{
			return true;
		}
	}
	else
	{
		client = FindClientByUdpAddress(from);
		if (!client)
		{
			return true;
		}
		if (!DecryptVoicePacket(client, data, plain.data(), cryptLength))
		{
			*handled = true;
			return true;
		}
	}

	client->udpInterceptor = interceptor;
	*handled = true;
	client->usesUdp = true;
	Deliver(client, from, plain.data(), cryptLength - kVoiceCryptOverhead);
	return true;
}

void CacheUdpAddress(const net::PeerAddress& address, bool isVoiceClient)
{
	std::lock_guard lock(g_udpCacheLock);
	g_udpAddressCache.emplace(address, isVoiceClient);
}

void ForgetUdpAddress(const net::PeerAddress& address)
{
	std::lock_guard lock(g_udpCacheLock);
	g_udpAddressCache.erase(address);
}

void PurgeUdpAddressCache()
{
	{
		std::lock_guard lock(g_udpCacheLock);
		std::erase_if(g_udpAddressCache, [](const auto& entry) { return !entry.second; });
	}
	g_udpDecryptFailures.clear();
}

void ClearUdpState()
{
	std::lock_guard lock(g_udpCacheLock);
	g_udpAddressCache.clear();
	g_udpDecryptFailures.clear();
}

bool DecryptVoicePacket(VoiceClient* client, const uint8_t* packet, uint8_t* plain, size_t length)
{
	auto& crypt = client->crypt;
	if (crypt.valid && Decrypt(crypt, packet, plain, length))
	{
		return true;
	}
	if (TimerElapsed(crypt.lastGood) > kResyncIntervalMicroseconds &&
	    TimerElapsed(crypt.lastRequest) > kResyncIntervalMicroseconds)
	{
		TimerStart(crypt.lastRequest);
		Log_info_client(client, "Requesting voice channel crypt resync");
		Client_send_message(client, Msg_create(kMsgCryptSetup));
	}
	return false;
}
