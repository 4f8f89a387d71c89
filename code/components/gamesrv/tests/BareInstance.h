#pragma once

// A server instance with only what a game server needs to attach: a console
// context, the metrics, the client registry and the game state. The tests and the benchmark
// run one game server on it.

#include "clients/ClientRegistry.h"
#include "clients/EntitylessGameState.h"
#include "core/ServerGameStatePublic.h"
#include "ServerInstanceBase.h"
#include "core/ServerPerfComponent.h"

#include "console/ConsoleContext.h"

#include <string>

namespace ky::test
{
class BareInstance : public ServerInstanceBase
{
public:
	BareInstance()
	{
		fwRefContainer<console::Context> context;
		console::CreateContext(console::GetDefaultContext(), &context);
		SetComponent(context);
		SetComponent(MakeRef<ServerPerfComponent>());
		SetComponent(MakeRef<ClientRegistry>());
		SetComponent(CreateEntitylessGameState());
	}

	const std::string& GetRootPath() override { return m_root; }

private:
	std::string m_root = ".";
};
}
