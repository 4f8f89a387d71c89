#pragma once

// The console commands that run the instance's resources: start, stop,
// restart, ensure (start, or restart when started) and refresh (scan the
// resource folders again). Stopping a resource stops those that depend on
// it; a restart starts them again once the resource has started. A name given to a command is looked up among the
// resources the manager holds, which are the scanned ones, by exact name; it
// never becomes a path. Each command is checked against the caller's rights
// on "command.<name>" by the console before it runs.

#include "ResourceManager.h"

#include "console/ConsoleCommand.h"

#include <functional>
#include <memory>
#include <string>

namespace ky
{
class ResourceCommands
{
public:
	ResourceCommands(console::Context* context, ResourceManager* manager, std::function<void()> refresh);

	// What `start` and `stop` do with a resource found: scripts' StartResource
	// and StopResource take the same path.
	static void StartFound(Resource* resource);
	static bool StopFound(Resource* resource);

private:
	fwRefContainer<Resource> Find(const std::string& name);
	void Start(const std::string& name);
	void Stop(const std::string& name);
	void Restart(const std::string& name);
	void Ensure(const std::string& name);
	void RestartFound(Resource* resource);

	// Not owned: the instance holds both the manager and these commands.
	ResourceManager* m_manager;
	std::function<void()> m_refresh;
	std::unique_ptr<ConsoleCommand> m_start;
	std::unique_ptr<ConsoleCommand> m_stop;
	std::unique_ptr<ConsoleCommand> m_restart;
	std::unique_ptr<ConsoleCommand> m_ensure;
	std::unique_ptr<ConsoleCommand> m_refreshCommand;
};
}
