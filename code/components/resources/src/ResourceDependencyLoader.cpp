// Dependencies between resources, from the manifest's "dependency" and
// "dependencie" entries. Starting a resource first checks its constraints
// and starts what it depends on; stopping one first stops what depends on
// it (saying so on the console); a resource whose start failed on a
// dependency's failed start is started when that dependency starts.
//
// The two tables are process-wide and unlocked: every handler runs on the
// thread that starts, stops and resets the resources.

#include "InitFunction.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceManagerConstraintsComponent.h"
#include "ResourceMetaDataComponent.h"
#include "Utils.h"
#include "console/Console.h"

#include <limits>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ky
{
namespace
{
using NameTable = std::multimap<std::string, std::string>;

// Dependency's own name -> names of the resources that declared it.
NameTable g_dependants;
// Dependency's own name -> resources whose start failed on its failed start.
NameTable g_pendingStarts;

// Each name once, in byte order, and the entries gone from the table.
std::set<std::string> TakeNames(NameTable& table, const std::string& key)
{
	std::set<std::string> names;
	auto [begin, end] = table.equal_range(key);
	for (auto it = begin; it != end; ++it)
	{
		names.insert(it->second);
	}
	table.erase(begin, end);
	return names;
}

struct StartCheck
{
	Resource* resource;
	ResourceManager* manager;
	fwRefContainer<ResourceManagerConstraintsComponent> constraints;
	fwRefContainer<ResourceMetaDataComponent> metaData;
	bool constraintsSatisfied = true;
	std::vector<std::string> failures;

	bool ProcessKey(const std::string& key)
	{
		for (const auto& [entryKey, value] : metaData->GetEntries(key))
		{
			std::string error;
			switch (constraints->MatchConstraint(value, &error))
			{
				case ConstraintMatchResult::NotAConstraint:
					if (!StartDependency(value))
					{
						return false;
					}
					break;
				case ConstraintMatchResult::Failed:
					failures.push_back(error);
					constraintsSatisfied = false;
					break;
				case ConstraintMatchResult::Satisfied:
					break;
			}
		}
		return true;
	}

	bool StartDependency(const std::string& name)
	{
		fwRefContainer<Resource> dependency = manager->GetResource(name, true);
		if (!dependency)
		{
			trace("Could not find dependency %s for resource %s.\n", name, resource->GetName());
			return false;
		}

		const std::string dependencyName = dependency->GetName();
		g_dependants.emplace(dependencyName, resource->GetName());

		ResourceState state = dependency->GetState();
		if (state == ResourceState::Starting || state == ResourceState::Started)
		{
			return true;
		}
		if (!dependency->Start())
		{
			trace("Could not start dependency %s for resource %s.\n", name, resource->GetName());
			g_pendingStarts.emplace(dependencyName, resource->GetName());
			return false;
		}
		return true;
	}
};

bool CheckBeforeStart(Resource* resource)
{
	ResourceManager* manager = resource->GetManager();
	manager->MakeCurrent();

	StartCheck check{.resource = resource,
	                 .manager = manager,
	                 .constraints = manager->GetComponent<ResourceManagerConstraintsComponent>(),
	                 .metaData = resource->GetComponent<ResourceMetaDataComponent>(),
	                 .failures = {}};

	const bool dependenciesMet = check.ProcessKey("dependency") && check.ProcessKey("dependencie");
	if (dependenciesMet && check.constraintsSatisfied)
	{
		return true;
	}

	if (!check.failures.empty())
	{
		trace("Resource '%s' can't run:\n", resource->GetName());
		for (size_t i = 0; i < check.failures.size(); ++i)
		{
			trace("% 3d. %s\n", static_cast<int>(i + 1), check.failures[i]);
		}
	}
	return false;
}

void StartPendingResources(Resource* resource)
{
	ResourceManager* manager = resource->GetManager();
	manager->MakeCurrent();

	for (const std::string& waiting : TakeNames(g_pendingStarts, resource->GetName()))
	{
		if (fwRefContainer<Resource> waiter = manager->GetResource(waiting, true))
		{
			waiter->Start();
		}
	}
}

void StopDependants(Resource* resource)
{
	ResourceManager* manager = resource->GetManager();
	manager->MakeCurrent();

	for (const std::string& dependantName : TakeNames(g_dependants, resource->GetName()))
	{
		fwRefContainer<Resource> dependant = manager->GetResource(dependantName, true);
		if (dependant && dependant->GetName() != resource->GetName())
		{
			// The operator stopped one resource: each one more that goes with
			// it says so.
			if (dependant->GetState() != ResourceState::Stopped)
			{
				console::Printf("resources", "Stopping resource %s: it depends on %s.\n", dependant->GetName(),
				                resource->GetName());
			}
			dependant->Stop();
		}
	}
}

InitFunction wireDependencies([] {
	ResourceManager::OnInitializeInstance.Connect([](ResourceManager* manager) {
		manager->OnAfterReset.Connect([] {
			g_dependants.clear();
			g_pendingStarts.clear();
			return true;
		});
		return true;
	});

	Resource::OnInitializeInstance.Connect([](Resource* resource) {
		resource->OnBeforeStart.Connect([resource] { return CheckBeforeStart(resource); }, -9999);
		resource->OnStart.Connect(
		    [resource] {
			    StartPendingResources(resource);
			    return true;
		    },
		    9999999);
		resource->OnStop.Connect(
		    [resource] {
			    StopDependants(resource);
			    return true;
		    },
		    std::numeric_limits<int32_t>::min());
		return true;
	});
});
}
}
