#pragma once

// The game server's only view of its UDP game channel: an abstract backend
// that names each remote endpoint by a small peer id. Its state belongs to
// svNetwork; other threads reach it through the callback lists and the send
// queue, except GetPeer, whose views look the id up at each call.

#include "core/FixedBuffer.h"
#include "NetBuffer.h"
#include "PeerAddress.h"
#include "fwRefCountable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// 1 is reliable; every other value unreliable.
enum NetPacketType : int32_t
{
	NetPacketType_Unreliable = 0,
	NetPacketType_Reliable = 1,
};

namespace ky
{
class NetPeerBase : public fwRefCountable
{
public:
	virtual int32_t GetId() = 0;
	// -1 when the backend does not know the peer.
	virtual int32_t GetPing() = 0;
	virtual int32_t GetPingVariance() = 0;
	virtual net::PeerAddress GetAddress() = 0;
	virtual void OnConnectAccepted() = 0;
};

using NetPeerStorage = FixedBuffer<NetPeerBase, 32, 8>;

// What was still unacknowledged when a peer timed out: the largest packets
// (at most 7) and the count of reliable commands in flight.
struct TimeoutInfo
{
	struct Entry
	{
		uint32_t type;
		uint32_t ageMs;
		uint64_t size;
		// Empty when the type has no known name.
		std::string name;
	};

	std::vector<Entry> entries;
	uint64_t pendingCommands = 0;
};

// Takes a datagram before ENet parses it: true consumes it. `waited` is the
// time since the datagram reached the socket.
using RawInterceptor = std::function<bool(const uint8_t* data, size_t length, const net::PeerAddress& from,
                                          std::chrono::milliseconds waited)>;

class GameServerDevUved : public fwRefCountable
{
public:
	// svNetwork: services every host until it has no more events.
	virtual void Process() = 0;
	// Any thread: builds the view of the peer in the caller's storage.
	virtual void GetPeer(int32_t id, NetPeerStorage& storage) = 0;
	virtual void ResetPeer(int32_t id) = 0;
	virtual void SendPacket(int32_t peer, int32_t channel, const net::Buffer& buffer, NetPacketType type) = 0;
	// The rest have the answers of a backend without hosts.
	// svNetwork: one raw datagram from every host, prefixed by four 0xFF
	// bytes when asked.
	virtual void SendOutOfBand(const net::PeerAddress&, std::string_view, bool) {}
	// svNetwork: false when the address cannot be bound.
	virtual bool CreateUdpHost(const net::PeerAddress&) { return false; }
	// Start-up, before datagrams flow.
	virtual void AddRawInterceptor(RawInterceptor&&) {}
	virtual int32_t GetClientVersion() { return 2; }
	// svNetwork: moves the peer's timeout summary out; empty when none.
	virtual TimeoutInfo TakeTimeoutInfo(int32_t) { return {}; }
	virtual bool RunsOnNetworkLoop() { return true; }
};

// What a backend asks of the layers above it: who may connect, where a
// client is, and where its packets go. The game channel's routing gives the
// server one; until then no token is known and received packets go nowhere.
// svNetwork only.
class NetBackendHost
{
public:
	virtual ~NetBackendHost() = default;

	// Whether the hash names the connection token of a registered client.
	virtual bool IsConnectionTokenKnown(uint32_t tokenHash) = 0;

	// The peer of the client with the net id; 0 when there is none.
	virtual int32_t FindPeerOfNetId(uint32_t netId) = 0;

	// The address of every client that has a peer.
	virtual std::vector<net::PeerAddress> GetPeerAddresses() = 0;

	// A packet the peer sent.
	virtual void ReceivePacket(NetPeerBase& peer, const uint8_t* data, size_t length) = 0;

	// The peer holds more reliable data unacknowledged than a peer may:
	// its client is to go. Called once per peer; `waitingBytes` is what it
	// held when the packet it was refused came.
	virtual void OnReliableBacklogFull(int32_t peer, uint64_t waitingBytes) = 0;
};
}
