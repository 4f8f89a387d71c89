// The rdr3 game as the engine reads it: its constants and the readers of
// its own records behind the slots whose records differ between the games.

#include "stategta5/src/engine/core/GameTraits.h"
#include "staterdr3/src/sync/Rdr3DataNodes.h"
#include "stategta5/src/engine/tick/Relevancy.h"
#include "stategta5/src/sync/SyncTreeBase.h"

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

constinit const GameTraits kServed = TraitsOf<Rdr3>(&ReadCamera, &PedHeading);
}
