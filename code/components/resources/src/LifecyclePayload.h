#pragma once

#include <string>

namespace ky
{
// The argument array of the lifecycle events: one msgpack str, the name.
std::string PackLifecyclePayload(const std::string& resourceName);
}
