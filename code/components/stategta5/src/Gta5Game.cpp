// The gta5 game as the engine reads it: its constants and the readers of
// its own records behind the slots whose records differ between the games.

#include "stategta5/src/sync/DataNodes.h"
#include "stategta5/src/engine/core/GameTraits.h"
#include "stategta5/src/engine/tick/Relevancy.h"
#include "stategta5/src/sync/SyncTreeBase.h"

namespace ky::game
{
namespace
{
relevancy::PlayerCamera ReadCamera(const sync::PlayerCameraRecord& record)
{
	const auto& camera = sync::GameRecord<sync::CPlayerCameraDataNode>(record);
	return {camera.cameraMode,
	        {camera.freeCamPosX, camera.freeCamPosY, camera.freeCamPosZ},
	        {camera.cameraOffsetX, camera.cameraOffsetY, camera.cameraOffsetZ},
	        camera.cameraRotX,
	        camera.cameraRotZ};
}

float PedHeading(const sync::PedOrientationRecord& record)
{
	return sync::GameRecord<sync::CPedOrientationDataNode>(record).currentHeading;
}
}

constinit const GameTraits kServed = TraitsOf<Gta5>(&ReadCamera, &PedHeading);
}
