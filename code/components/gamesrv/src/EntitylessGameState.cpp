/*
 * Gives callers a game state that holds no entities: it drops the state packets it is handed,
 * sends nothing, puts each client in routing bucket 0 and reports no slot in a client's scope.
 */
#include "ServerGameStatePublic.h"

namespace ky
{
namespace
{
class EntitylessGameState final : public ServerGameStatePublic
{
public:
	void SendObjectIds(const ClientRef&, int) override {}
	uint8_t GetSyncStyle() override { return 0; }
	int GetEntityLockdownMode(const ClientRef&) override { return 0; }
	void ParseGameStatePacket(const ClientRef&, const std::vector<uint8_t>&) override {}
	uint32_t GetClientRoutingBucket(const ClientRef&) override { return 0; }
	bool IsSlotInClientScope(const ClientRef&, int) override { return false; }
};
}

fwRefContainer<ServerGameStatePublic> CreateEntitylessGameState()
{
	return fwRefContainer<ServerGameStatePublic>(new EntitylessGameState());
}
}
