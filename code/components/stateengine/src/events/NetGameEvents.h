#pragma once

// The msgNetGameEvent relay: intake on svSync, the route that a decision
// releases, and the script payload of an inspected record.

#include "stateengine/src/events/NetEventFormat.h"

#include "clients/Client.h"
#include "NetBuffer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ky
{
class ClientRegistry;
class ServerGameState;

// What sending one event needs after its decision: the message built once
// (type, the sender's net id, every byte after the target list) and the
// sorted targets without repeats.
struct NetGameEventRoute
{
	ServerGameState* state = nullptr;
	// The sender's bucket when the event arrived.
	int32_t bucket = 0;
	net::Buffer message;
	std::vector<uint16_t> targets;
	ClientRegistry* clients = nullptr;

	// Every target that exists and is in the bucket now, reliably on channel 1.
	void SendToTargets() const;
};

// svSync: the msgNetGameEvent handler; message is after the type.
void HandleNetGameEventPacket(ServerGameState& engine, ClientRegistry* clients, const ClientRef& client,
                              net::Buffer& message);

// The hit list of a record that has one (a weapon hit): its hit entity, or
// (without one) the object ids of the targets' player entities, in target
// order, the first of them becoming the hit entity.
void CompleteHitList(ServerGameState* engine, ClientRegistry* clients, const std::vector<uint16_t>& targets,
                     const netevent::Format& format, netevent::Record& record);

// [the sender's net id as decimal text, the record's payload]
std::string NetGameEventScriptPayload(uint32_t senderNetId, const netevent::Format& format,
                                      const netevent::Record& record);
}
