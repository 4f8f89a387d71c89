/*
 * Console commands that start, stop, restart, ensure and refresh resources by name. Each named
 * command looks its resource up through Find, which warns when there is none, and then hands it to
 * the helpers that change its state and report the outcome. Ensure shares the restart path for a
 * resource that is already started, and refresh only calls the function given at construction.
 */
#include "resources/ResourceCommands.h"

#include "console/CommandSource.h"
#include "console/Console.h"

#include <vector>

namespace ky
{
namespace
{
constexpr const char* kChannel = "resources";
}

ResourceCommands::ResourceCommands(console::Context* context, ResourceManager* manager, std::function<void()> refresh)
    : m_manager(manager), m_refresh(std::move(refresh))
{
	// The handlers capture this, so the object must stay at its address for as long as the
	// commands can run.
	m_start = std::make_unique<ConsoleCommand>(context, "start", [this](const std::string& name) { Start(name); });
	m_stop = std::make_unique<ConsoleCommand>(context, "stop", [this](const std::string& name) { Stop(name); });
	m_restart = std::make_unique<ConsoleCommand>(context, "restart", [this](const std::string& name) { Restart(name); });
	m_ensure = std::make_unique<ConsoleCommand>(context, "ensure", [this](const std::string& name) { Ensure(name); });
	m_refreshCommand = std::make_unique<ConsoleCommand>(context, "refresh", [this]() { m_refresh(); });
}

fwRefContainer<Resource> ResourceCommands::Find(const std::string& name)
{
	fwRefContainer<Resource> resource = m_manager->GetResource(name, false);
	if (!resource)
	{
		// Named with its configuration line, as every mistake there is.
		console::ConfigurationWarning(kChannel, "Couldn't find resource %s.\n", name);
	}
	return resource;
}

void ResourceCommands::StartFound(Resource* resource)
{
	// Already started is a silent success, which lets callers pass a resource without checking it
	// first.
	if (resource->GetState() == ResourceState::Started)
	{
		return;
	}
	if (resource->Start())
	{
		console::Printf(kChannel, "Started resource %s\n", resource->GetName());
	}
	else
	{
		console::ConfigurationError(kChannel, "Couldn't start resource %s.\n", resource->GetName());
	}
}

// True means the resource may be started again: it was stopped already or has stopped now.
bool ResourceCommands::StopFound(Resource* resource)
{
	if (resource->GetState() == ResourceState::Stopped)
	{
		return true;
	}
	console::Printf(kChannel, "Stopping resource %s\n", resource->GetName());
	if (!resource->Stop())
	{
		console::PrintError(kChannel, "Couldn't stop resource %s.\n", resource->GetName());
		return false;
	}
	return true;
}

void ResourceCommands::Start(const std::string& name)
{
	if (fwRefContainer<Resource> resource = Find(name))
	{
		StartFound(resource.GetRef());
	}
}

void ResourceCommands::Stop(const std::string& name)
{
	if (fwRefContainer<Resource> resource = Find(name))
	{
		StopFound(resource.GetRef());
	}
}

void ResourceCommands::Restart(const std::string& name)
{
	fwRefContainer<Resource> resource = Find(name);
	if (!resource)
	{
		return;
	}
	if (resource->GetState() != ResourceState::Started)
	{
		console::PrintWarning(kChannel, "Can't restart %s: it is not started.\n", name);
		return;
	}
	RestartFound(resource.GetRef());
}

void ResourceCommands::RestartFound(Resource* resource)
{
	// Taken before the stop, since afterwards a resource the stop took along looks the same as one
	// that was stopped all along. The references keep the listed resources alive meanwhile.
	std::vector<fwRefContainer<Resource>> started;
	m_manager->ForAllResources([&started, resource](const fwRefContainer<Resource>& other) {
		if (other.GetRef() != resource && other->GetState() == ResourceState::Started)
		{
			started.push_back(other);
		}
	});
	if (!StopFound(resource))
	{
		return;
	}
	StartFound(resource);
	// StartFound returns nothing, so the state tells whether it worked. After a failure the
	// dependents stay stopped.
	if (resource->GetState() != ResourceState::Started)
	{
		return;
	}
	// What the stop took along: the resources that depend on this one, and
	// those that depend on them.
	for (const fwRefContainer<Resource>& other : started)
	{
		// With B depending on A and C on neither, restarting A finds B stopped and starts it,
		// while C is still started and is left alone.
		if (other->GetState() == ResourceState::Stopped)
		{
			StartFound(other.GetRef());
		}
	}
}

void ResourceCommands::Ensure(const std::string& name)
{
	fwRefContainer<Resource> resource = Find(name);
	if (!resource)
	{
		return;
	}
	// Unlike Restart, a resource that isn't started is simply started here, without a warning.
	if (resource->GetState() == ResourceState::Started)
	{
		RestartFound(resource.GetRef());
		return;
	}
	StartFound(resource.GetRef());
}
}
