#pragma once

// The two lists the editor asks for: the console's commands and variables
// ("cmdlist") and the per-resource figures of a "resource-datas" event.

#include "ResourceMonitor.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace console
{
class Context;
}

namespace kydk
{
// One object per command name, names compared without letter case (the
// form met first stays): {"name", "type": "var", "value"} for a variable,
// {"name", "type": "cmd"} for anything else.
nlohmann::json ListCommands(console::Context& context);

// [name, CPU ms, time share, memory bytes, streaming bytes] per listed
// resource, in the monitor's order, without the internal resource.
nlohmann::json ResourceDatasPayload(const std::vector<ky::ResourceData>& datas);
}
