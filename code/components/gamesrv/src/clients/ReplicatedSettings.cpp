// Settings flagged Replicated reach every client: all of them when it
// joins, and each change at the end of the frame it was made in, as
// msgConVars (a msgpack map of name to value text, in name order).

#include "clients/ClientRegistry.h"
#include "core/GameServer.h"
#include "NameHash.h"

#include "InitFunction.h"
#include "console/Console.h"
#include "console/ConsoleVariableManager.h"

#include <msgpack.hpp>

#include <map>

namespace ky
{
namespace
{
constexpr uint32_t kConVarsMessage = HashName("msgConVars", NameCase::AsWritten);
// Pins the number on the wire: a change to the name or the hash function stops the build.
static_assert(kConVarsMessage == 0x6ACBD583);

using Values = std::map<std::string, std::string>;

net::Buffer ConVarsPacket(const Values& values)
{
	// 8192 is only the starting size; the buffer grows for a larger map.
	msgpack::sbuffer packed(8192);
	msgpack::packer<msgpack::sbuffer> packer(packed);
	packer.pack(values);
	net::Buffer packet;
	packet.Write<uint32_t>(kConVarsMessage);
	packet.Write(packed.data(), packed.size());
	return packet;
}

bool AttachReplicatedSettings(ServerInstanceBase* instance)
{
	fwRefContainer<console::Context> context = instance->GetComponent<console::Context>();
	auto server = instance->GetComponent<GameServer>();
	auto registry = instance->GetComponent<ClientRegistry>();

	// A joining client gets the full set, modified or not. The Modified flags stay as they are, so
	// a change still pending reaches the other clients at the next tick.
	registry->OnClientJoined.Connect([context](const ClientRef& client) {
		Values values;
		context->GetVariableManager()->ForAllVariables(
		    [&](const std::string& name, int, const auto& entry) { values[name] = entry->GetValueString(); },
		    ConVar_Replicated);
		client->SendPacket(0, ConVarsPacket(values), NetPacketType_Reliable);
		return true;
	});

	server->OnTick.Connect([context, registry]() {
		auto* variables = context->GetVariableManager();
		Values changed;
		variables->ForAllVariables(
		    [&](const std::string& name, int flags, const auto& entry) {
			    // Both flags are required here, whatever the mask lets through: a modified setting
			    // that is not replicated must neither be sent nor lose its flag.
			    if ((flags & ConVar_Replicated) && (flags & ConVar_Modified))
			    {
				    changed[name] = entry->GetValueString();
				    // Without this the same value would go out again on every tick.
				    variables->RemoveEntryFlags(name, ConVar_Modified);
			    }
		    },
		    ConVar_Modified | ConVar_Replicated);
		if (changed.empty())
		{
			return true;
		}
		// Packed once, then the same packet is sent to each client.
		net::Buffer packet = ConVarsPacket(changed);
		registry->ForAllClients([&](const ClientRef& client) { client->SendPacket(0, packet, NetPacketType_Reliable); });
		return true;
	});
	return true;
}

// The late order lets the console context, the game server and the registry be in the instance
// before they are fetched.
InitFunction g_replicatedSettings([] { ServerInstanceBase::OnServerCreate.Connect(&AttachReplicatedSettings, 999999); });
}
}
