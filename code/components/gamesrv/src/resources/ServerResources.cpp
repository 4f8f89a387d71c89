/*
 * Builds the instance's resource manager, fills it from the resources folder and keeps it ticking.
 * The constructor attaches the mounter, the resource list, the console context, the constraints
 * and the commands, but loads nothing; that starts with Scan. Refresh wraps Scan to count what was
 * added, and both leave the printing of messages to PrintScanMessages.
 */
#include "resources/ServerResources.h"

#include "resources/ServerConstraints.h"
#include "resources/ServerResourceMounter.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace ky
{
namespace
{
constexpr const char* kChannel = "resources";

std::string ResourceRoot(const std::string& serverRoot)
{
	// An empty server root means the working directory. The path is normalized as text only:
	// "/srv/a/../b" gives "/srv/b/resources".
	std::error_code error;
	std::filesystem::path root = std::filesystem::absolute(serverRoot.empty() ? "." : serverRoot, error);
	return (root / "resources").lexically_normal().string();
}
}

ServerResources::ServerResources(ServerInstanceBase* instance)
    : m_resourceRoot(ResourceRoot(instance->GetRootPath())),
      m_manager(CreateResourceManager())
{
	// Both parts must be in place before the first scan: Scan fetches the list from the manager,
	// and the list loads new folders through the mounter.
	m_manager->AddMounter(MakeServerResourceMounter(m_manager));
	m_manager->SetComponent(resources::ServerResourceList::Create());

	// Script commands reach the instance's console through the manager.
	auto context = instance->GetComponent<console::Context>();
	m_manager->SetComponent(context);
	RegisterServerConstraints(m_manager.GetRef(), context.GetRef());
	m_commands = std::make_unique<ResourceCommands>(context.GetRef(), m_manager.GetRef(), [this] { Refresh(); });

	m_manager->MakeCurrent();
}

// Members are destroyed in reverse order, so the commands, which hold a raw pointer to the
// manager, go before this object's reference to it.
ServerResources::~ServerResources() = default;

resources::ScanResult ServerResources::Scan()
{
	resources::ScanResult result;
	m_manager->GetComponent<resources::ServerResourceList>()->ScanResources(m_resourceRoot, &result);
	PrintScanMessages(result);
	return result;
}

void ServerResources::Refresh()
{
	// Must be taken before the scan, which adds to the manager. If three new folders are found and
	// one fails to load, the summary says 2 new.
	std::set<Resource*> known;
	m_manager->ForAllResources([&known](const fwRefContainer<Resource>& resource) { known.insert(resource.GetRef()); });

	resources::ScanResult result = Scan();
	// The scan counts every folder it had not seen, loaded or not; the
	// operator is told about the ones that loaded.
	auto added = std::count_if(result.resources.begin(), result.resources.end(),
	                           [&known](const fwRefContainer<Resource>& resource) { return !known.contains(resource.GetRef()); });
	console::Printf(kChannel, "Scanned resources: %d new, %d changed.\n", static_cast<int>(added),
	                result.updatedResources);
}

void ServerResources::Tick()
{
	m_manager->MakeCurrent();
	m_manager->Tick();
}

void PrintScanMessages(const resources::ScanResult& result)
{
	for (const resources::ScanMessage& message : result.messages)
	{
		switch (message.kind)
		{
			case 1:
				console::PrintWarning(kChannel, "%s\n", message.Format());
				break;
			case 2:
				console::PrintError(kChannel, "%s\n", message.Format());
				break;
			default:
				console::Printf(kChannel, "%s\n", message.Format());
				break;
		}
	}
}
}
