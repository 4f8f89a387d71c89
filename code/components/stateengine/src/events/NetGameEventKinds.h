#pragma once

// The network game event kinds the server does not simply forward: what
// each is, by number (msgNetGameEvent) and by name hash (msgNetGameEventV2),
// how it is decided, and for script-event kinds the record and the script
// event name. Each game has a table of its own, read by the same lookups.

#include "stateengine/src/core/GameTraits.h"
#include "stateengine/src/events/NetEventRecords.h"
#include "stateengine/src/core/StateSettings.h"

#include <cstdint>
#include <span>

namespace ky
{
enum class EventHandling : uint8_t
{
	// Held for a cancellable script event with the record's payload.
	ScriptEvent,
	// Forwarded while the setting is true when the decision runs.
	Setting,
	Never,
	// The request-control filter decides, unless sv_filterRequestControl is 0.
	RequestControl,
};

// Kinds whose row applies whatever the reply flag says.
enum class ReplyRule : uint8_t
{
	Either,
	Request,
	Reply,
};

struct NetGameEventKind
{
	uint16_t kind;
	uint32_t v2Hash;
	ReplyRule reply;
	EventHandling handling;
	const netevent::Format* record;
	const char* scriptEvent;
	bool StateSettings::* setting;
};

namespace event_kinds
{
constexpr NetGameEventKind Script(uint16_t kind, uint32_t hash, ReplyRule reply, const netevent::Format& record,
                                  const char* event)
{
	return {kind, hash, reply, EventHandling::ScriptEvent, &record, event, nullptr};
}

constexpr NetGameEventKind Setting(uint16_t kind, uint32_t hash, bool StateSettings::* setting)
{
	return {kind, hash, ReplyRule::Either, EventHandling::Setting, nullptr, nullptr, setting};
}

constexpr NetGameEventKind Never(uint16_t kind, uint32_t hash)
{
	return {kind, hash, ReplyRule::Either, EventHandling::Never, nullptr, nullptr, nullptr};
}
}

inline constexpr uint16_t kRequestControlKind = 4;
inline constexpr uint16_t kWeaponDamageKind = 6;

// The tables of the games are game::Gta5EventKinds and game::Rdr3EventKinds
// (GameTraits.h); rows with ReplyRule::Either come first, as they apply
// before the reply flag is looked at.

// The table of the game this engine serves (game::kServed.eventKinds).
std::span<const NetGameEventKind> NetGameEventKinds();

// The row of a kind (or V2 name hash) for a request or a reply, in the
// given table or the engine's; null for kinds forwarded at once.
const NetGameEventKind* FindEventKind(std::span<const NetGameEventKind> kinds, uint16_t kind, bool isReply);
const NetGameEventKind* FindEventKindByHash(std::span<const NetGameEventKind> kinds, uint32_t v2Hash, bool isReply);
const NetGameEventKind* FindEventKind(uint16_t kind, bool isReply);
const NetGameEventKind* FindEventKindByHash(uint32_t v2Hash, bool isReply);

// The gta5 event type as the sender's game build numbers it, in the
// table's numbering: from build 2060 every type above 55 is one lower, and
// from 2944 those that land on 66 or higher are one higher again.
uint16_t NormaliseEventType(uint16_t eventType, int build);
// The same at the process's enforced build, whose checks are made once.
uint16_t NormaliseEventType(uint16_t eventType);
}
