#pragma once

// The editor's six resource methods ("load", "unload", "reload", "start",
// "stop", "restart") against one resource manager. Each runs on the thread
// that drives the manager, prints its progress and yields exactly one
// answer, which the link sends as a reply or an error reply.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace ky
{
class ResourceManager;
}

namespace kydk
{
struct IpcAnswer
{
	bool isError = false;
	nlohmann::json value;
};

using ResourceMethod = IpcAnswer (*)(ky::ResourceManager& manager, const nlohmann::json& payload);

// The handler of one of the six method names, or nullptr.
ResourceMethod FindResourceMethod(std::string_view name);

// Every method name FindResourceMethod answers, in registration order.
const std::vector<std::string_view>& ResourceMethodNames();
}
