#pragma once

// Voice over the game's UDP socket: every datagram the game server offers
// that is not an out-of-band query comes here on svNetwork first. The
// address cache keeps the game's own traffic cheap: an address known not to
// be a voice client costs one lookup, and only datagrams from the host of a
// client whose UDP side is unbound are offered to decryption, a few times
// per address until the purge.
//
// Locking: the address cache has a lock of its own, the inner lock (taken
// under the voice server's state lock, never the other way round). The
// failure counts and everything about clients are under the state lock,
// which a datagram takes only once the cache has let it through.

#include "PeerAddress.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace ky
{
class UdpInterceptor;
class VoiceClients;
class VoiceRelay;
class VoiceSettings;
struct VoiceClient;

constexpr size_t kServerListPingSize = 12;
constexpr size_t kServerListReplySize = 24;
// Undecryptable datagrams tolerated from one address before it is left to
// the game channel.
constexpr int32_t kMaxDecryptFailures = 5;

// A voice client's datagram that waited longer than this since it reached
// the game socket is dropped unopened: late voice is worthless to the
// listener (the whole mouth-to-ear delay a conversation bears is about this
// long), and under an overload the relay stays current instead of falling
// seconds behind its socket.
constexpr std::chrono::milliseconds kStaleVoice{150};

class VoiceUdp
{
public:
	VoiceUdp(std::recursive_mutex& stateLock, VoiceClients& clients, VoiceRelay& relay, const VoiceSettings& settings)
	    : m_stateLock(stateLock), m_clients(clients), m_relay(relay), m_settings(settings)
	{
	}

	// The interceptor's datagram handler; always true (later handlers run).
	// `waited`: since the datagram reached the socket.
	bool OnPacket(UdpInterceptor* interceptor, const net::PeerAddress& from, const uint8_t* data, size_t length,
	              std::chrono::milliseconds waited, bool* handled);

	// Keeps an existing entry's value.
	void CacheAddress(const net::PeerAddress& address, bool isVoiceClient);
	void ForgetAddress(const net::PeerAddress& address);
	// The worker's purge: addresses found not to be voice clients get another
	// chance, and the failure counts start again. Under the state lock.
	void PurgeAddressCache();

	// Decrypts with the client's crypt state; a client whose packets stopped
	// decrypting is asked to resynchronise, at most once per 5 seconds.
	bool DecryptVoicePacket(VoiceClient* client, const uint8_t* packet, uint8_t* plain, size_t length);

private:
	// The bytes PeerAddress's equality compares.
	struct AddressBytesHash
	{
		size_t operator()(const net::PeerAddress& address) const
		{
			return std::hash<std::string_view>{}(std::string_view(
			    reinterpret_cast<const char*>(address.GetSocketAddress()), size_t(address.GetSocketAddressLength())));
		}
	};

	std::optional<bool> CachedValue(const net::PeerAddress& address);
	void AnswerServerListPing(UdpInterceptor* interceptor, const net::PeerAddress& from, const uint8_t* data);
	VoiceClient* BindByDecryption(const net::PeerAddress& from, const uint8_t* data, uint8_t* plain, size_t length);
	VoiceClient* FindByUdpAddress(const net::PeerAddress& from);
	void Deliver(VoiceClient* client, const net::PeerAddress& from, const uint8_t* plain, size_t length);

	// The voice server's: guards the clients and the failure counts.
	std::recursive_mutex& m_stateLock;
	VoiceClients& m_clients;
	VoiceRelay& m_relay;
	const VoiceSettings& m_settings;

	// Taken by svNetwork (every datagram), the TCP loops (closing clients)
	// and the worker (the purge); the inner lock. Every game datagram asks
	// the cache whether its sender is a voice client, and on a big server it
	// holds every player's address: a hash, not a tree, so that the asking
	// costs the same however many players there are.
	std::mutex m_cacheLock;
	std::unordered_map<net::PeerAddress, bool, AddressBytesHash> m_addressCache;
	// Guarded by the state lock.
	std::map<net::PeerAddress, int32_t> m_decryptFailures;
};
}
