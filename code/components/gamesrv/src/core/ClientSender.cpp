#include "core/ClientSender.h"

namespace ky
{
namespace
{
class SilentSender final : public ClientSender
{
public:
	void QueuePacket(int32_t, int32_t, const net::Buffer&, NetPacketType) override {}
	void ResetPeer(int32_t) override {}
	void GetPeer(int32_t, NetPeerStorage&) override {}
};
}

ClientSender& ClientSender::Silent()
{
	static SilentSender sender;
	return sender;
}
}
