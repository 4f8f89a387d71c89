#pragma once

// A peer the tests hand to the packet receipt: only its id matters.

#include "core/NetBackend.h"

namespace ky::test
{
class FixedPeer final : public NetPeerBase
{
public:
	explicit FixedPeer(int32_t id) : m_id(id) {}
	int32_t GetId() override { return m_id; }
	int32_t GetPing() override { return 1; }
	int32_t GetPingVariance() override { return 0; }
	net::PeerAddress GetAddress() override { return net::PeerAddress(); }
	void OnConnectAccepted() override {}

private:
	int32_t m_id;
};
}
