#pragma once

// The facts about this server that a resource may require in its
// dependencies: "/server:<build>", "/tandem", "/gameBuild:<build>" and
// "/native:0x<hash>". Enforced: a resource whose constraint fails does not
// start.

#include "KyExport.h"
#include "ResourceManager.h"

#include "console/ConsoleContext.h"

#include <string_view>

namespace ky
{
// The settings are read from the context when a resource starts.
KY_EXPORT void RegisterServerConstraints(ResourceManager* manager, console::Context* context);

// The number after "v1.0.0." in the server's version text.
KY_EXPORT int ServerBuildNumber(std::string_view versionText);
}
