#pragma once

// A server instance with only what a game server needs to attach: a console
// context, the metrics and the client registry. The tests and the benchmark
// run one game server on it.

#include "ClientRegistry.h"
#include "ServerInstanceBase.h"
#include "ServerPerfComponent.h"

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
	}

	const std::string& GetRootPath() override { return m_root; }

private:
	std::string m_root = ".";
};
}
