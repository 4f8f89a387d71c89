// The relay of the clients' network game events. An event names its
// targets; the server reads its kind, forwards most kinds at once from
// svSync, and holds the inspected kinds for a decision on svMain: a
// cancellable script event with the record's fields, a setting, or the
// request-control filter. What passes goes to the targets that share the
// sender's routing bucket.

#include "stateengine/src/events/NetGameEvents.h"
#include "stateengine/src/core/GameTraits.h"

#include "stateengine/src/events/NetGameEventKinds.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/entities/EntityLockdown.h"
#include "stateengine/src/events/NetEventBitReader.h"
#include "stateengine/src/geometry/Relevancy.h"
#include "stateengine/src/entities/RequestControlFilter.h"
#include "stateengine/src/core/StateSettings.h"
#include "stateengine/src/sync/SyncTreeBase.h"

#include "clients/ClientRegistry.h"
#include "core/GameServerComms.h"
#include "NameHash.h"
#include "ResourceEventComponent.h"
#include "ResourceManager.h"
#include "ServerClock.h"

#include "console/Console.h"

#include <fmt/format.h>
#include <msgpack.hpp>

#include <algorithm>

namespace ky
{
namespace
{
constexpr uint32_t kNetGameEventMessage = HashName("msgNetGameEvent", NameCase::AsWritten);
constexpr size_t kMaxMessageBytes = 1544;
constexpr size_t kPayloadBufferBytes = 8192;

// The entity a control request names: its first 13 bits (16 with the
// length hack); 0 when it has none.
uint16_t ReadControlObjectId(NetEventBitReader& reader)
{
	uint32_t objectId = 0;
	reader.ReadBits(&objectId, 13);
	return uint16_t(objectId);
}

// Makes the decision for kinds that need no payload. The setting is captured as a member pointer,
// not as its value, so the lambda reads g_stateSettings when it runs and sees a change made after
// the packet arrived.
NetGameEventDecision SettingDecision(const NetGameEventKind& kind)
{
	if (kind.handling == EventHandling::Never)
	{
		return [] { return false; };
	}
	bool StateSettings::* setting = kind.setting;
	return [setting] { return g_stateSettings.*setting; };
}
}

// Fills the record's id list and makes its hit slot agree with it. A nonzero slot is taken as the
// single hit. With a zero slot, the players of the event's targets stand in: if two targets have
// player objects 120 and 45, the slot becomes 120 and the ids 120 and 45.
void CompleteHitList(ServerGameState* engine, ClientRegistry* clients, const std::vector<uint16_t>& targets,
                     const netevent::Format& format, netevent::Record& record)
{
	// This is a reference into the record, so the assignment in the loop changes the slot that is
	// later serialised.
	double& hitGlobalId = record.slots[format.hitListSlot];
	if (hitGlobalId != 0.0)
	{
		record.ids.push_back(uint16_t(hitGlobalId));
		return;
	}
	// Without an engine or registry the slot stays 0 and no ids are added.
	if (!engine || !clients)
	{
		return;
	}
	for (uint16_t netId : targets)
	{
		ClientRef target = clients->GetClientByNetId(netId);
		if (!target)
		{
			continue;
		}
		sync::SyncEntityRef player = engine->GetClientData(target)->GetPlayerEntity();
		if (!player)
		{
			continue;
		}
		// Only the first player found sets the slot; later ones just extend the id list.
		if (hitGlobalId == 0.0)
		{
			hitGlobalId = double(player->objectId);
		}
		record.ids.push_back(uint16_t(player->objectId));
	}
}

// Packs a two-element array: the sender's net id as a decimal string, then the record as Serialize
// writes it. The id is printed as signed, so 0xFFFFFFFF would read "-1".
std::string NetGameEventScriptPayload(uint32_t senderNetId, const netevent::Format& format,
                                      const netevent::Record& record)
{
	msgpack::sbuffer buffer(kPayloadBufferBytes);
	msgpack::packer packer(buffer);
	packer.pack_array(2);
	packer.pack(fmt::format("{}", int32_t(senderNetId)));
	netevent::Serialize(format, record, packer);
	return std::string(buffer.data(), buffer.size());
}

// Target buckets are looked up at sending time, while the sender's bucket was stored when the
// packet arrived. A target that has left or changed bucket while a decision was waiting is
// therefore skipped.
void NetGameEventRoute::SendToTargets() const
{
	for (uint16_t netId : targets)
	{
		ClientRef target = clients->GetClientByNetId(netId);
		if (!target)
		{
			continue;
		}
		if (int32_t(state->GetClientRoutingBucket(target)) == bucket)
		{
			target->SendPacket(1, message, NetPacketType_Reliable);
		}
	}
}

// Reads the target list, rebuilds the message with the sender's net id in front, and asks
// HandleNetGameEvent for a decision. An empty decision means the event is sent at once; otherwise
// the route waits for the main thread.
void HandleNetGameEventPacket(ServerGameState& engine, ClientRegistry* clients, const ClientRef& client,
                              net::Buffer& message)
{
	if (message.GetLength() > kMaxMessageBytes)
	{
		return;
	}
	const uint8_t targetCount = message.Read<uint8_t>();
	// Each target takes two bytes, so a count of 3 needs 6 more. A list that is cut short drops
	// the whole event.
	if (!message.CanRead(size_t(targetCount) * 2))
	{
		return;
	}
	std::vector<uint16_t> targets(targetCount);
	for (uint16_t& target : targets)
	{
		target = message.Read<uint16_t>();
	}
	// std::unique removes only neighbouring duplicates, hence the sort: 5, 2, 5 becomes 2, 5. Each
	// target then gets the event once, and script records see the targets in ascending order.
	std::sort(targets.begin(), targets.end());
	targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

	NetGameEventRoute route;
	route.state = &engine;
	route.clients = clients;
	route.message.Write<uint32_t>(kNetGameEventMessage);
	route.message.Write<uint16_t>(uint16_t(client->GetNetId()));
	route.message.Write(message.GetRemainingBytesPtr(), message.GetRemainingBytes());
	route.bucket = int32_t(engine.GetClientRoutingBucket(client));
	route.targets = std::move(targets);

	net::Buffer reader = route.message;
	// Steps over the 4-byte message hash and 2-byte net id written above, so parsing starts at the
	// client's own bytes.
	reader.Seek(6);
	NetGameEventDecision decision = engine.HandleNetGameEvent(client, route.targets, reader);
	if (!decision)
	{
		route.SendToTargets();
		return;
	}
	// The decision and route are moved into the callback because it may run after this function
	// has returned.
	gscomms_execute_callback_on_main_thread(
	    [decision = std::move(decision), route = std::move(route)] {
		    if (decision())
		    {
			    route.SendToTargets();
		    }
	    },
	    false);
}

// Parses the record right away, while the reader's bytes are valid, and leaves only the script
// event for later. The shared pointer keeps the record alive until the returned decision has run.
NetGameEventDecision ServerGameState::ScriptEventDecision(const ClientRef& client, const NetGameEventKind& kind,
                                                          NetEventBitReader& reader,
                                                          const std::vector<uint16_t>& targets)
{
	auto record = std::make_shared<netevent::Record>();
	netevent::Parse(*kind.record, reader, *record);
	if (kind.record->hitListSlot != netevent::kNoSlot)
	{
		CompleteHitList(this, m_clients, targets, *kind.record, *record);
	}
	// These are plain pointers, so a row's format and event name must outlive the decision. The
	// gta5 table meets this with namespace-scope formats and string literals.
	const netevent::Format* format = kind.record;
	const char* eventName = kind.scriptEvent;
	ResourceManager* resources = m_resources;
	return [resources, client, record, format, eventName] {
		auto events = resources ? resources->GetComponent<ResourceEventManagerComponent>()
		                        : fwRefContainer<ResourceEventManagerComponent>();
		// With no resource manager or event component nothing can cancel the event, so it passes.
		if (!events)
		{
			return true;
		}
		return events->TriggerEvent(eventName, NetGameEventScriptPayload(client->GetNetId(), *format, *record), "", nullptr);
	};
}

NetGameEventDecision ServerGameState::ControlRequestDecision(const ClientRef& client, uint16_t objectId,
                                                             ControlRequestForm form)
{
	// A filter mode of 0 at arrival gives an empty decision, which forwards the event without
	// going to the main thread. Otherwise DecideControlRequest reads the mode again when it runs.
	// The lambda holds this, so the engine must outlive it.
	if (g_stateSettings.filterRequestControl == 0)
	{
		return {};
	}
	return [this, client, objectId, form] { return DecideControlRequest(client, objectId, form); };
}

// Reads, in order, a 16-bit value that is not used, the reply byte, the 16-bit type and, for kinds
// that need a payload, a 16-bit length followed by the data. An empty result tells the caller to
// forward at once.
NetGameEventDecision ServerGameState::HandleNetGameEvent(const ClientRef& client, const std::vector<uint16_t>& targets,
                                                         net::Buffer& reader)
{
	reader.Read<uint16_t>();
	const bool isReply = reader.Read<uint8_t>() != 0;
	const uint16_t sentType = reader.Read<uint16_t>();
	const uint16_t eventType = game::kServed.eventTypesFollowBuild ? NormaliseEventType(sentType) : sentType;
	const NetGameEventKind* kind = FindEventKind(eventType, isReply);
	if (!kind)
	{
		return {};
	}
	switch (kind->handling)
	{
		case EventHandling::Setting:
		case EventHandling::Never:
			return SettingDecision(*kind);
		case EventHandling::RequestControl:
		{
			const uint16_t dataLength = reader.Read<uint16_t>();
			// The length is the client's claim, so it is capped by what is left: a claim of 100
			// with 40 bytes remaining gives a reader over 40.
			const size_t available = std::min<size_t>(dataLength, reader.GetRemainingBytes());
			NetEventBitReader bits(reader.GetRemainingBytesPtr(), available);
			return ControlRequestDecision(client, ReadControlObjectId(bits), ControlRequestForm::Event);
		}
		case EventHandling::ScriptEvent:
		{
			const uint16_t dataLength = reader.Read<uint16_t>();
			if (dataLength == 0)
			{
				// A script kind with a zero length is dropped without raising its event.
				return [] { return false; };
			}
			const size_t available = std::min<size_t>(dataLength, reader.GetRemainingBytes());
			NetEventBitReader bits(reader.GetRemainingBytesPtr(), available);
			return ScriptEventDecision(client, *kind, bits, targets);
		}
	}
	return {};
}

// Does the same work for events identified by name hash. The type and payload are already separate
// fields, so there is no build mapping and no length to read, and empty data still goes to the
// kind's handler.
NetGameEventDecision ServerGameState::HandleNetGameEventV2(const ClientRef& client,
                                                           const std::vector<uint16_t>& targets,
                                                           const NetGameEventV2Record& record)
{
	const NetGameEventKind* kind = FindEventKindByHash(record.eventNameHash, record.isReply);
	if (!kind)
	{
		return {};
	}
	NetEventBitReader bits(record.data.data(), record.data.size());
	switch (kind->handling)
	{
		case EventHandling::Setting:
		case EventHandling::Never:
			return SettingDecision(*kind);
		case EventHandling::RequestControl:
			return ControlRequestDecision(client, ReadControlObjectId(bits), ControlRequestForm::EventV2);
		case EventHandling::ScriptEvent:
			return ScriptEventDecision(client, *kind, bits, targets);
	}
	return {};
}

bool ServerGameState::IsPlayerRelevantToSlot(const ClientRef& client, uint32_t slotId)
{
	// The bound is checked before the bit set is indexed; a slot outside it counts as not
	// relevant.
	if (slotId >= sync::kClientSetBits)
	{
		return false;
	}
	sync::SyncEntityRef player = GetClientData(client)->GetPlayerEntity();
	if (!player)
	{
		return false;
	}
	// The set is read under the player's own lock, shared so that other readers are not held up.
	std::shared_lock lock(player->clientSetsLock);
	return player->relevantTo.test(slotId);
}

// Gathers what JudgeControlRequest needs about one object, as things stand when the decision runs.
// For an unknown object the facts are returned with their defaults.
ControlRequestFacts ServerGameState::ControlRequestFactsFor(const ClientRef& client, uint16_t objectId)
{
	ControlRequestFacts facts;
	sync::SyncEntityRef entity = GetEntityByObjectId(objectId);
	if (!entity)
	{
		return facts;
	}
	facts.exists = true;
	facts.isPlayer = entity->type == game::kServed.playerType;
	facts.sameBucket = int32_t(GetClientRoutingBucket(client)) == entity->routingBucket;
	facts.ignoresFilter = entity->ignoreRequestControlFilter;
	facts.strictLockdown = GetEntityLockdownMode(client) == int(EntityLockdownMode::Strict);
	if (relevancy::IsVehicleType(entity->type) && entity->syncTree)
	{
		// A vehicle counts as player-controlled when its occupant mask has at least one bit set.
		// Without a sync tree or vehicle state the fact is not set to true.
		const auto* occupancy = entity->syncTree->GetVehicleGameState();
		facts.controlledByPlayer = occupancy && occupancy->playerOccupantMask != 0;
	}
	// The signed subtraction gives a negative age, not a huge one, if the creation time is ahead
	// of the clock. An entity created at 10000 and judged at 12500 has age 2500, which is not
	// settled under a timer of 3000.
	const int64_t age = int64_t(msec().count()) - int64_t(entity->createdAt);
	facts.settled = age >= int64_t(g_stateSettings.filterRequestControlSettleTimer);
	return facts;
}

bool ServerGameState::DecideControlRequest(const ClientRef& client, uint16_t objectId, ControlRequestForm form)
{
	const int32_t mode = g_stateSettings.filterRequestControl;
	const ControlVerdict verdict = JudgeControlRequest(mode, ControlRequestFactsFor(client, objectId));
	// The && order means Take is called only for a refused request in a mode that warns. The
	// warning never changes the verdict.
	if (!verdict.accept && ModeWarns(mode) && controlWarnings->Take(form, int64_t(msec().count())))
	{
		console::PrintWarning("sync", kControlRequestWarning, int(client->GetSlotId()), int(objectId),
		                      verdict.reason ? verdict.reason : "");
	}
	return verdict.accept;
}
}
