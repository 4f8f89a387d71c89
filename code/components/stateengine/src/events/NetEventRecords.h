#pragma once

// The formats of the network game event records the server inspects.

#include "stateengine/src/events/NetEventFormat.h"

namespace ky::netevent
{
extern const Format kWeaponDamageEvent;
extern const Format kWeaponDamageReply;
extern const Format kGiveWeaponEvent;
extern const Format kRemoveWeaponEvent;
extern const Format kRemoveAllWeaponsEvent;
extern const Format kRespawnPlayerPedEvent;
extern const Format kRespawnPlayerPedReply;
extern const Format kClearPedTasksEvent;
extern const Format kVehicleComponentControlEvent;
extern const Format kVehicleComponentControlReply;
extern const Format kFireEvent;
extern const Format kExplosionEvent;
extern const Format kStartProjectileEvent;
extern const Format kNetworkPtFXEvent;
// The request and the stop of a scene share one layout.
extern const Format kSyncedSceneIdEvent;
extern const Format kStartNetworkSyncedSceneEvent;
extern const Format kUpdateNetworkSyncedSceneEvent;
}
