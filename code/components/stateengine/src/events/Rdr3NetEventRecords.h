#pragma once

// The formats of the rdr3 game's network game event records: the same
// record model as the gta5 ones, read by the same parser and written by the
// same serializer.

#include "stateengine/src/events/NetEventFormat.h"

namespace ky::netevent::rdr3
{
extern const Format kWeaponDamageEvent;
extern const Format kWeaponDamageReply;
extern const Format kRespawnPlayerPedEvent;
extern const Format kRespawnPlayerPedReply;
extern const Format kExplosionEvent;
extern const Format kStartProjectileEvent;
extern const Format kClearPedTasksEvent;
extern const Format kLightningEvent;
extern const Format kEndLootEvent;
extern const Format kSendCarriableUpdateCarryStateEvent;
extern const Format kCarriableVehicleStowStartEvent;
extern const Format kPickupCarriableEvent;
extern const Format kPlaceCarriableOntoParentEvent;
extern const Format kCarriableVehicleStowCompleteEvent;
}
