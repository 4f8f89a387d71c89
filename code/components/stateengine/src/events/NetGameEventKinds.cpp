/*
 * Holds the gta5 table of specially handled events and the lookups over it. A caller first brings
 * a build-dependent type number into the table's numbering with NormaliseEventType, then searches
 * by number, or searches by name hash, which needs no such step. Both searches go through one
 * template that also matches the reply flag. The overloads without a table argument use the served
 * game's table.
 */
#include "stateengine/src/events/NetGameEventKinds.h"

#include "stateengine/src/sync/NodeProgram.h"

namespace ky
{
namespace
{
using namespace event_kinds;

// The number and hash of an event with both a request and a reply row appear twice, as with 6, 11
// and 15; only the reply rule tells the two rows apart. The number and the hash of a row must name
// the same event, because either can be used to find it.
constexpr NetGameEventKind kKinds[] = {
	Setting(51, 0xf0ce74ee, &StateSettings::networkedSounds),
	Setting(61, 0x884b69ca, &StateSettings::networkedPhoneExplosions),
	Never(66, 0xec406753),
	Setting(50, 0x5c239542, &StateSettings::networkedScriptEntityStates),
	{kRequestControlKind, 0x6c7ed2e7, ReplyRule::Either, EventHandling::RequestControl, nullptr, nullptr, nullptr},

	Script(6, 0xa3ce52fd, ReplyRule::Reply, netevent::kWeaponDamageReply, "weaponDamageReply"),
	Script(11, 0xbd1355c7, ReplyRule::Reply, netevent::kRespawnPlayerPedReply, "respawnPlayerPedReply"),
	Script(15, 0x2ac5bf6d, ReplyRule::Reply, netevent::kVehicleComponentControlReply, "vehicleComponentControlReply"),

	Script(kWeaponDamageKind, 0xa3ce52fd, ReplyRule::Request, netevent::kWeaponDamageEvent, "weaponDamageEvent"),
	Script(11, 0xbd1355c7, ReplyRule::Request, netevent::kRespawnPlayerPedEvent, "respawnPlayerPedEvent"),
	Script(12, 0xf4a0ef99, ReplyRule::Request, netevent::kGiveWeaponEvent, "giveWeaponEvent"),
	Script(13, 0xf9214d84, ReplyRule::Request, netevent::kRemoveWeaponEvent, "removeWeaponEvent"),
	Script(14, 0x96409610, ReplyRule::Request, netevent::kRemoveAllWeaponsEvent, "removeAllWeaponsEvent"),
	Script(15, 0x2ac5bf6d, ReplyRule::Request, netevent::kVehicleComponentControlEvent, "vehicleComponentControlEvent"),
	Script(16, 0xeb59af4a, ReplyRule::Request, netevent::kFireEvent, "fireEvent"),
	Script(17, 0xfa3abe0e, ReplyRule::Request, netevent::kExplosionEvent, "explosionEvent"),
	Script(18, 0xc2bcc349, ReplyRule::Request, netevent::kStartProjectileEvent, "startProjectileEvent"),
	Script(36, 0x7fad02dc, ReplyRule::Request, netevent::kSyncedSceneIdEvent, "requestNetworkSyncedSceneEvent"),
	Script(37, 0x5fa50e3d, ReplyRule::Request, netevent::kStartNetworkSyncedSceneEvent, "startNetworkSyncedSceneEvent"),
	Script(38, 0x3f662691, ReplyRule::Request, netevent::kSyncedSceneIdEvent, "stopNetworkSyncedSceneEvent"),
	Script(39, 0x84079e73, ReplyRule::Request, netevent::kUpdateNetworkSyncedSceneEvent,
	       "updateNetworkSyncedSceneEvent"),
	Script(43, 0x18c850b0, ReplyRule::Request, netevent::kClearPedTasksEvent, "clearPedTasksEvent"),
	Script(74, 0xabd06449, ReplyRule::Request, netevent::kNetworkPtFXEvent, "ptFxEvent"),
};

template<typename Matches>
const NetGameEventKind* Find(std::span<const NetGameEventKind> kinds, bool isReply, Matches&& matches)
{
	// The first matching row wins, so a row with ReplyRule::Either hides later rows of the same
	// kind. A reply to kind 12 finds nothing, as its only row is for requests, and null is
	// returned.
	const ReplyRule wanted = isReply ? ReplyRule::Reply : ReplyRule::Request;
	for (const NetGameEventKind& row : kinds)
	{
		if ((row.reply == ReplyRule::Either || row.reply == wanted) && matches(row))
		{
			return &row;
		}
	}
	return nullptr;
}
}

std::span<const NetGameEventKind> game::Gta5EventKinds()
{
	return kKinds;
}

const NetGameEventKind* FindEventKind(std::span<const NetGameEventKind> kinds, uint16_t kind, bool isReply)
{
	return Find(kinds, isReply, [kind](const NetGameEventKind& row) { return row.kind == kind; });
}

const NetGameEventKind* FindEventKindByHash(std::span<const NetGameEventKind> kinds, uint32_t v2Hash, bool isReply)
{
	return Find(kinds, isReply, [v2Hash](const NetGameEventKind& row) { return row.v2Hash == v2Hash; });
}

std::span<const NetGameEventKind> NetGameEventKinds()
{
	return game::kServed.eventKinds();
}

const NetGameEventKind* FindEventKind(uint16_t kind, bool isReply)
{
	return FindEventKind(NetGameEventKinds(), kind, isReply);
}

const NetGameEventKind* FindEventKindByHash(uint32_t v2Hash, bool isReply)
{
	return FindEventKindByHash(NetGameEventKinds(), v2Hash, isReply);
}

uint16_t NormaliseEventType(uint16_t eventType, int build)
{
	// The order matters, because the second test looks at the already lowered number. Type 75 at
	// build 2060 becomes 74. At build 2944, 74 drops to 73 and rises back to 74, while 66 drops to
	// 65 and stays there. Types up to 55 are unchanged at every build.
	if (build >= 2060 && eventType > 55)
	{
		--eventType;
	}
	if (build >= 2944 && eventType >= 66)
	{
		++eventType;
	}
	return eventType;
}

uint16_t NormaliseEventType(uint16_t eventType)
{
	// The static is initialised on the first call, so a later change of the enforced build has no
	// effect here.
	static const int build = sync::EnforcedBuild();
	return NormaliseEventType(eventType, build);
}
}
