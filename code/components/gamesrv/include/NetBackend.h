#pragma once

// The game server's only view of its UDP game channel: an abstract backend
// that names each remote endpoint by a small peer id. Its state belongs to
// svNetwork; other threads reach it through the callback lists and the send
// queue, except GetPeer, whose views look the id up at each call.

#include "FixedBuffer.h"
#include "NetBuffer.h"
#include "PeerAddress.h"
#include "fwRefCountable.h"

#include <cstdint>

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

class GameServerDevUved : public fwRefCountable
{
public:
	// svNetwork: services every host until it has no more events.
	virtual void Process() = 0;
	// Any thread: builds the view of the peer in the caller's storage.
	virtual void GetPeer(int32_t id, NetPeerStorage& storage) = 0;
	virtual void ResetPeer(int32_t id) = 0;
	virtual void SendPacket(int32_t peer, int32_t channel, const net::Buffer& buffer, NetPacketType type) = 0;
};

// A backend with no hosts yet: services nothing, knows no peer, drops what
// it is asked to send.
fwRefContainer<GameServerDevUved> CreateHostlessNetBackend();
}
