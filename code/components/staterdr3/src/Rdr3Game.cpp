// The rdr3 game as the engine reads it: its constants and the readers of
// its own records behind the slots whose records differ between the games.

#include "stateengine/src/core/GameTraits.h"
#include "staterdr3/src/sync/Rdr3DataNodes.h"
#include "stateengine/src/geometry/Relevancy.h"
#include "stateengine/src/sync/SyncTreeBase.h"

namespace ky::game
{
namespace
{
relevancy::PlayerCamera ReadCamera(const sync::PlayerCameraRecord& record)
{
	const auto& camera = sync::GameRecord<sync::rdr3::CPlayerCameraStateDataNode>(record);
	return {camera.mode,
	        {camera.positionX, camera.positionY, camera.positionZ},
	        {camera.offsetX, camera.offsetY, camera.offsetZ},
	        camera.angleX,
	        camera.angleZ};
}

float PedHeading(const sync::PedOrientationRecord& record)
{
	return sync::GameRecord<sync::rdr3::CPedHeadingDataNode>(record).currentHeading;
}
}

// CREATE_PED and the other creation natives exist only as RPC natives.
constinit const GameTraits kServed = TraitsOf<Rdr3>(&ReadCamera, &PedHeading, nullptr);
}
