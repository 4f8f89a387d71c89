#pragma once

// `con_logFile`: the file every console line is appended to, without
// colours, for operators who run the server outside a service manager's
// journal. Declared with the instance's console, before the first pass of
// the configuration, so the file opens before the subsystems start and
// holds their start-up lines. The runtime's print system writes it and
// follows log rotation (console/Console.h).

#include "console/ConVar.h"

#include <memory>
#include <string>

namespace console
{
class Context;
}

namespace ky
{
class LogFileSetting
{
public:
	explicit LogFileSetting(console::Context* context);

private:
	std::unique_ptr<ConVar<std::string>> m_variable;
};
}
