/*
 * Sorts datagrams from the shared game socket into voice and other traffic. The cached verdict on
 * the sender decides the path: a known voice address is matched to its client, an unknown one is
 * tried against the keys of unbound clients on that host, and a rejected one is left alone. What
 * decrypts is echoed if it is a ping or relayed if it is Opus audio. The handled flag is set only
 * for datagrams that voice has consumed, so the rest stay with the game.
 */
#include "VoiceUdp.h"

#include "VoiceClients.h"
#include "VoiceRelay.h"
#include "VoiceSettings.h"

#include "core/UdpInterceptor.h"

#include <algorithm>
#include <array>

namespace ky
{
namespace
{
constexpr uint64_t kResyncIntervalMicroseconds = 5'000'000;

// The values sit in the top three bits of a packet's first byte: 0x20 >> 5 is 1, a ping, and 0x80
// >> 5 is 4, Opus.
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

bool IsServerListPing(const uint8_t* data, size_t length)
{
	// The length is tested first, so a shorter datagram is not read past its end.
	return length == kServerListPingSize && std::all_of(data, data + 4, [](uint8_t b) { return b == 0; });
}

bool IsUnbound(const net::PeerAddress& address)
{
	return address.GetAddressFamily() == AF_UNSPEC;
}

// The game socket reports IPv4 senders IPv4-mapped; the control stream may
// not.
bool SameHost(const net::PeerAddress& tcpAddress, const net::PeerAddress& from)
{
	// The control address is compared both as it stands and in its IPv6 form, so an IPv4 client
	// matches its mapped sender address.
	auto fromHost = from.GetHostBytes();
	return tcpAddress.GetHostBytes() == fromHost || tcpAddress.GetHostBytesV6() == fromHost;
}
}

// Three answers: true for a voice client, false for an address ruled out, and empty for one not
// yet judged.
std::optional<bool> VoiceUdp::CachedValue(const net::PeerAddress& address)
{
	std::lock_guard lock(m_cacheLock);
	auto it = m_addressCache.find(address);
	if (it == m_addressCache.end())
	{
		return std::nullopt;
	}
	return it->second;
}

void VoiceUdp::AnswerServerListPing(UdpInterceptor* interceptor, const net::PeerAddress& from, const uint8_t* data)
{
	std::array<uint8_t, kServerListReplySize> reply;
	PutBigEndian32(reply.data(), kServerVersion);
	// The reply is the version at 0, the eight bytes echoed from the request at 4, then the user
	// count at 12, the user limit at 16 and the bandwidth at 20, which makes 24 bytes.
	std::copy_n(data + 4, 8, reply.data() + 4);
	PutBigEndian32(reply.data() + 12, uint32_t(m_clients.Count()));
	PutBigEndian32(reply.data() + 16, uint32_t(m_settings.GetInt(kConfMaxUsers)));
	PutBigEndian32(reply.data() + 20, uint32_t(m_settings.GetInt(kConfMaxBandwidth)));
	interceptor->Send(from, std::string_view(reinterpret_cast<const char*>(reply.data()), reply.size()));
}

// A datagram from an address not yet known: the unbound client of that
// host whose key opens it, or nothing.
VoiceClient* VoiceUdp::BindByDecryption(const net::PeerAddress& from, const uint8_t* data, uint8_t* plain,
                                        size_t length)
{
	bool anyCandidate = false;
	// Several clients may share one host, so the key that opens the packet decides which of them
	// sent it.
	for (auto* client : m_clients.List())
	{
		if (!IsUnbound(client->udpAddress) || !SameHost(client->tcpAddress, from))
		{
			continue;
		}
		anyCandidate = true;
		if (DecryptVoicePacket(client, data, plain, length))
		{
			m_decryptFailures[from] = 0;
			CacheAddress(from, true);
			client->udpAddress = from;
			return client;
		}
	}
	if (anyCandidate)
	{
		int32_t& failures = m_decryptFailures[from];
		// The count starts at 0, so six failed datagrams raise it to 6 and leave the address open;
		// the seventh falls through and is cached as not voice.
		if (failures <= kMaxDecryptFailures)
		{
			failures++;
			return nullptr;
		}
	}
	// With no unbound client on that host, the address is ruled out at the first datagram, until
	// the next purge.
	CacheAddress(from, false);
	return nullptr;
}

VoiceClient* VoiceUdp::FindByUdpAddress(const net::PeerAddress& from)
{
	auto& clients = m_clients.List();
	auto it = std::find_if(clients.begin(), clients.end(), [&from](const VoiceClient* c) { return c->udpAddress == from; });
	return it == clients.end() ? nullptr : *it;
}

void VoiceUdp::Deliver(VoiceClient* client, const net::PeerAddress& from, const uint8_t* plain, size_t length)
{
	switch (plain[0] >> 5)
	{
		case kUdpPing:
			VOICE_LOG_DEBUG("UDP Ping reply len %d", int(length));
			client->SendVoice(plain, length);
			break;
		case kUdpOpus:
			m_relay.Route(client, plain, length);
			break;
		case 0:
		case 2:
		case 3:
			// The older codecs: not relayed.
			break;
		default:
			VOICE_LOG_DEBUG("Unknown UDP message type from %s port %d", client->tcpAddress.ToString(), from.GetPort());
			break;
	}
}

bool VoiceUdp::OnPacket(UdpInterceptor* interceptor, const net::PeerAddress& from, const uint8_t* data, size_t length,
                        std::chrono::milliseconds waited, bool* handled)
{
	std::optional<bool> cached = CachedValue(from);
	// Game traffic leaves here without the state lock and with the handled flag untouched.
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
	// Only a known voice address is dropped for age: 151 ms is late, 150 ms still passes. A late
	// datagram from an unknown address may still bind its client.
	if (cached == true && waited > kStaleVoice)
	{
		*handled = true;
		return true;
	}

	std::lock_guard lock(m_stateLock);
	std::array<uint8_t, kMaxVoiceDatagram> plain{};
	// Cut to the size of the plain buffer, so decryption cannot write past it.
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
		client = FindByUdpAddress(from);
		// The client may have closed between the cache lookup and the taking of the state lock.
		if (!client)
		{
			return true;
		}
		// From a known voice address even an undecryptable datagram counts as handled, so it does
		// not reach the game.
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

void VoiceUdp::CacheAddress(const net::PeerAddress& address, bool isVoiceClient)
{
	std::lock_guard lock(m_cacheLock);
	m_addressCache.emplace(address, isVoiceClient);
}

// Without this, a closed client's address would stay cached as voice, and a new client sending
// from it would be looked up by address instead of being bound by its key.
void VoiceUdp::ForgetAddress(const net::PeerAddress& address)
{
	std::lock_guard lock(m_cacheLock);
	m_addressCache.erase(address);
}

void VoiceUdp::PurgeAddressCache()
{
	{
		std::lock_guard lock(m_cacheLock);
		// Voice entries stay; they leave through ForgetAddress when their client closes.
		std::erase_if(m_addressCache, [](const auto& entry) { return !entry.second; });
	}
	m_decryptFailures.clear();
}

bool VoiceUdp::DecryptVoicePacket(VoiceClient* client, const uint8_t* packet, uint8_t* plain, size_t length)
{
	auto& crypt = client->crypt;
	if (crypt.valid && crypt.Decrypt(packet, plain, length))
	{
		return true;
	}
	// Both timers must have run out: a recent good packet means the failure may be a stray, and a
	// recent request is still being given time.
	if (TimerElapsed(crypt.lastGood) > kResyncIntervalMicroseconds &&
	    TimerElapsed(crypt.lastRequest) > kResyncIntervalMicroseconds)
	{
		TimerStart(crypt.lastRequest);
		VOICE_LOG_CLIENT_INFO(client, "Requesting voice channel crypt resync");
		// An empty CryptSetup is how Mumble asks the other side for its current nonce.
		client->Send(CreateMessage(kMsgCryptSetup));
	}
	return false;
}
}
