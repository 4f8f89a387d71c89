#pragma once

// Voice over the game's UDP socket: every datagram the game server offers
// that is not an out-of-band query comes here on svNetwork first. The
// address cache keeps the game's own traffic cheap: an address known not to
// be a voice client costs one lookup, and only datagrams from the host of a
// client whose UDP side is unbound are offered to decryption, a few times
// per address until the purge.
//
// Locking: udpCacheLock guards the address cache only and is the inner lock
// (taken under serverLock, never the other way round). The failure counts
// and everything about clients are under serverLock.

#include "PeerAddress.h"

#include <chrono>
#include <cstddef>
#include <cstdint>

struct VoiceClient;

namespace ky
{
class UdpInterceptor;
}

constexpr size_t kMaxVoiceDatagram = 1024;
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

// The interceptor's datagram handler; always true (later handlers run).
// `waited`: since the datagram reached the socket.
bool OnMumbleUdpPacket(ky::UdpInterceptor* interceptor, const net::PeerAddress& from, const uint8_t* data,
                       size_t length, std::chrono::milliseconds waited, bool* handled);

// Keeps an existing entry's value.
void CacheUdpAddress(const net::PeerAddress& address, bool isVoiceClient);
void ForgetUdpAddress(const net::PeerAddress& address);
// The worker's purge: addresses found not to be voice clients get another
// chance, and the failure counts start again. Under serverLock.
void PurgeUdpAddressCache();
// Empties the cache and the counts (a fresh start for tests).
void ClearUdpState();

// Decrypts with the client's crypt state; a client whose packets stopped
// decrypting is asked to resynchronise, at most once per 5 seconds.
bool DecryptVoicePacket(VoiceClient* client, const uint8_t* packet, uint8_t* plain, size_t length);
