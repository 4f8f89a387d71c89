// Every message type the game server routes (its own and those its parts
// register) and every name it knows a packet by is in the index of the
// client protocol (docs/protocol.md), so no message a client may meet goes
// undescribed. The entity engine's messages are checked by its own tests.

#include "BareInstance.h"
#include "messages/CoreMessages.h"
#include "messages/EventReassemblyHost.h"
#include "messages/HandlerMapComponent.h"
#include "core/GameServer.h"
#include "transport/KnownMessageNames.h"
#include "NameHash.h"
#include "ProtocolDoc.h"

#include "ResourceManager.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <map>
#include <string>

namespace
{
TEST(GameChannelNames, EveryTypeTheServerRoutesOrNamesIsInTheProtocolIndex)
{
	const std::set<std::string> names = protocol_doc::IndexedNames(QUOVAN_PROTOCOL_DOC);
	std::map<uint32_t, std::string> byType;
	for (const std::string& name : names)
	{
		byType.emplace(name == "1" ? 1u : ky::HashName(name, ky::NameCase::AsWritten), name);
	}

	// The server and its loops stay for the whole process, as every game
	// server of these tests does.
	auto* instance = new ky::test::BareInstance();
	instance->AddRef();
	instance->SetComponent(fwRefContainer<ky::ResourceManager>(ky::CreateResourceManager()));
	auto server = MakeRef<ky::GameServer>();
	server->AddRef();
	ky::ConnectUdpEndpoints(server.GetRef());
	instance->SetComponent(server);
	ASSERT_TRUE(ky::AttachEventReassembly(instance));

	std::vector<uint32_t> routed = ky::CoreMessageTypes();
	const std::vector<uint32_t> registered = server->GetComponent<ky::HandlerMapComponent>()->Types();
	routed.insert(routed.end(), registered.begin(), registered.end());
	EXPECT_GT(registered.size(), 0u);
	for (uint32_t type : routed)
	{
		EXPECT_TRUE(byType.contains(type)) << fmt::format("the server routes type {:#010x}, which the index lacks", type);
	}
	for (std::string_view name : ky::KnownMessageNames())
	{
		EXPECT_TRUE(names.contains(std::string(name))) << "the server knows " << name << ", which the index lacks";
	}
}
}
