// The rdr3 game's network game events: four kinds decided without looking
// at the reply flag (three by a setting, one never forwarded), the two
// replies and twelve events offered to scripts. Every other kind goes to
// its targets unexamined; there is no request-control kind.

#include "stateengine/src/events/NetGameEventKinds.h"
#include "stateengine/src/events/Rdr3NetEventRecords.h"

namespace ky
{
namespace
{
using namespace event_kinds;
namespace records = netevent::rdr3;

constexpr NetGameEventKind kKinds[] = {
	Setting(44, 0x5c239542, &StateSettings::networkedScriptEntityStates),
	Setting(45, 0xef88827d, &StateSettings::networkedSounds),
	Setting(57, 0x884b69ca, &StateSettings::networkedPhoneExplosions),
	Never(61, 0xec406753),

	Script(6, 0xa3ce52fd, ReplyRule::Reply, records::kWeaponDamageReply, "weaponDamageReply"),
	Script(11, 0xbd1355c7, ReplyRule::Reply, records::kRespawnPlayerPedReply, "respawnPlayerPedReply"),

	Script(6, 0xa3ce52fd, ReplyRule::Request, records::kWeaponDamageEvent, "weaponDamageEvent"),
	Script(11, 0xbd1355c7, ReplyRule::Request, records::kRespawnPlayerPedEvent, "respawnPlayerPedEvent"),
	Script(15, 0xfa3abe0e, ReplyRule::Request, records::kExplosionEvent, "explosionEvent"),
	Script(16, 0xc2bcc349, ReplyRule::Request, records::kStartProjectileEvent, "startProjectileEvent"),
	Script(35, 0x18c850b0, ReplyRule::Request, records::kClearPedTasksEvent, "clearPedTasksEvent"),
	Script(78, 0xf3fa9973, ReplyRule::Request, records::kSendCarriableUpdateCarryStateEvent,
	       "sendCarriableUpdateCarryStateEvent"),
	Script(139, 0xa60c1a23, ReplyRule::Request, records::kLightningEvent, "lightningEvent"),
	Script(147, 0x00890e8c, ReplyRule::Request, records::kEndLootEvent, "endLootEvent"),
	Script(148, 0xbe64de3e, ReplyRule::Request, records::kPickupCarriableEvent, "pickupCarriableEvent"),
	Script(149, 0xc9487419, ReplyRule::Request, records::kPlaceCarriableOntoParentEvent,
	       "placeCarriableOntoParentEvent"),
	Script(154, 0x60750821, ReplyRule::Request, records::kCarriableVehicleStowStartEvent,
	       "carriableVehicleStowStartEvent"),
	Script(155, 0xe53c1b34, ReplyRule::Request, records::kCarriableVehicleStowCompleteEvent,
	       "carriableVehicleStowCompleteEvent"),
};
}

std::span<const NetGameEventKind> game::Rdr3EventKinds()
{
	return kKinds;
}
}
