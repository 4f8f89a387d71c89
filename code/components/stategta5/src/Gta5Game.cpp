// The gta5 game as the engine reads it: its constants and the readers of
// its own records behind the slots whose records differ between the games.

#include "stateengine/src/sync/DataNodes.h"
#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/geometry/Relevancy.h"
#include "stateengine/src/sync/SyncTreeBase.h"
#include "stategta5/src/natives/ServerSetters.h"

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

constexpr ServerSetterHooks kServerSetters{ &RegisterServerSetters, &IsServerSetter };
}

constinit const GameTraits kServed = TraitsOf<Gta5>(&ReadCamera, &PedHeading, &kServerSetters);
}
