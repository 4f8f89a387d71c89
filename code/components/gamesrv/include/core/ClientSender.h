#pragma once

// ky::ClientSender: what carries a client's packets to its peer and answers
// for that peer. In a running instance it is the instance's game server; a
// client made where no game server sends (a registry no game server has
// taken, a bare client) gets the silent one, which sends nothing, resets
// nothing and knows no peer.
//
// Threads: every call may come from any thread; an implementation posts what
// must run on svNetwork.

#include "KyExport.h"
#include "NetBuffer.h"
#include "core/NetBackend.h"

#include <cstdint>

namespace ky
{
class KY_EXPORT ClientSender
{
public:
	// The packet leaves at the next drain of the send queue.
	virtual void QueuePacket(int32_t peer, int32_t channel, const net::Buffer& buffer, NetPacketType type) = 0;
	// The backend drops the peer on svNetwork.
	virtual void ResetPeer(int32_t peer) = 0;
	// The backend's view of the peer, built in the caller's storage.
	virtual void GetPeer(int32_t peer, NetPeerStorage& storage) = 0;

	// Lives for the whole process, so a client can never outlive it.
	static ClientSender& Silent();

protected:
	~ClientSender() = default;
};
}
