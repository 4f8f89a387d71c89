/*
 * Supplies a network backend with no sockets behind it: sends and resets do nothing, and GetPeer
 * builds an UnknownPeer in the caller's storage for whatever id it is asked about.
 */
#include "NetBackend.h"

namespace ky
{
namespace
{
// What a peer id the backend does not know answers.
class UnknownPeer final : public NetPeerBase
{
public:
	explicit UnknownPeer(int32_t id) : m_id(id) {}

	int32_t GetId() override { return m_id; }
	int32_t GetPing() override { return -1; }
	int32_t GetPingVariance() override { return 0; }

	net::PeerAddress GetAddress() override
	{
		// The text is already numeric, so no name lookup happens; the default address covers a
		// failed parse.
		return net::PeerAddress::FromString("127.0.0.1", 30120, net::PeerAddress::LookupType::NumericOnly)
		    .value_or(net::PeerAddress());
	}

	void OnConnectAccepted() override {}

private:
	int32_t m_id;
};

class HostlessNetBackend final : public GameServerDevUved
{
public:
	void Process() override {}

	void GetPeer(int32_t id, NetPeerStorage& storage) override { storage.Construct<UnknownPeer>(id); }

	void ResetPeer(int32_t) override {}

	void SendPacket(int32_t, int32_t, const net::Buffer&, NetPacketType) override {}
};
}

fwRefContainer<GameServerDevUved> CreateHostlessNetBackend()
{
	return fwRefContainer<GameServerDevUved>(new HostlessNetBackend());
}
}
