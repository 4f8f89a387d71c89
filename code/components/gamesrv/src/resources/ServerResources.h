#pragma once

// The server instance's resources: its resource manager with the server
// mounter, the resource list and the server's constraints, the scans of the
// instance's resources/ folder and the manager's tick in every main frame.
//
// Threads: made and first scanned on the thread that creates the instance,
// before the configuration runs; from then on used only on svMain (the
// commands, the tick and later scans).

#include "resources/ResourceCommands.h"
#include "ServerInstanceBase.h"
#include "resources/ServerResourceList.h"

#include "Registry.h"
#include "fwRefCountable.h"

#include <memory>
#include <string>

namespace ky
{
class ServerResources : public fwRefCountable
{
public:
	explicit ServerResources(ServerInstanceBase* instance);
	~ServerResources() override;

	const fwRefContainer<ResourceManager>& GetManager() const { return m_manager; }

	// Scans the resources/ folder and prints what the scan reports.
	resources::ScanResult Scan();

	// Scans again and prints a summary: the `refresh` command.
	void Refresh();

	// One tick of the manager; svMain.
	void Tick();

private:
	std::string m_resourceRoot;
	fwRefContainer<ResourceManager> m_manager;
	std::unique_ptr<ResourceCommands> m_commands;
};

// Prints each message on "resources": kind 1 as a warning, 2 as an error.
void PrintScanMessages(const resources::ScanResult& result);
}

DECLARE_INSTANCE_TYPE(ky::ServerResources)
