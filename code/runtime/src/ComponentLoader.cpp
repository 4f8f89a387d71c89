/*
 * Brings up the program's components from the list in components.json. Initialize registers the
 * root component and one library per list entry, links each dependency to a provider, sorts the
 * result so that dependencies come first, then loads in that order and creates the automatic
 * instances. The resulting m_loadedComponents order is also the one ForAllComponents and
 * DoGameLoad follow.
 */
#include "ComponentLoader.h"

#include "ByteOrderMark.h"
#include "InitFunction.h"
#include "LibraryComponents.h"
#include "Utils.h"

#include "RapidJson.h"
#include <utf8.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>

ComponentLoader* ComponentLoader::GetInstance()
{
	if (!Instance<ComponentLoader>::TryGet())
	{
		auto* loader = new ComponentLoader();
		loader->AddRef();
		Instance<ComponentLoader>::Set(loader);
	}
	return Instance<ComponentLoader>::Get();
}

void ComponentLoader::AddComponent(const fwRefContainer<ComponentData>& component)
{
	component->SetLoaded(false);
	m_knownComponents.emplace(component->GetName(), component);
}

namespace
{
std::string ReadComponentList()
{
	std::ifstream file(GetExecutableDirectory() + "components.json", std::ios::binary);
	if (!file)
	{
		FatalErrorAt("ComponentLoader", 53, "Could not find component cache storage file (components.json).");
	}
	std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	ky::StripByteOrderMark(text);
	return text;
}

// Depth-first: every component after its dependencies. A component being
// visited is not entered again, so a cycle loads but is worth a warning.
void Visit(const fwRefContainer<ComponentData>& component, std::set<ComponentData*>& visited,
           std::set<ComponentData*>& onPath, std::vector<fwRefContainer<ComponentData>>& order)
{
	// Marked before the dependencies are walked, which is what ends the recursion on a cycle. If A
	// and B need each other and A is visited first, B finds A on the path, warns and is appended
	// before A.
	visited.insert(component.GetRef());
	onPath.insert(component.GetRef());
	for (const auto& dependency : component->GetDependencyDataList())
	{
		if (onPath.count(dependency.GetRef()))
		{
			trace("^3Warning: dependency cycle between %s and %s; %s loads first.\n", component->GetName(),
			      dependency->GetName(), component->GetName());
		}
		if (!visited.count(dependency.GetRef()))
		{
			Visit(dependency, visited, onPath, order);
		}
	}
	// Leaving the path but staying in visited lets two components share a dependency without a
	// cycle warning.
	onPath.erase(component.GetRef());
	order.push_back(component);
}
}

void ComponentLoader::Initialize()
{
	if (m_initialized)
	{
		return;
	}
	// Set before the work starts, so a nested call made during initialization returns at once.
	m_initialized = true;

	InitFunctionBase::RunAll();

	m_rootComponent = fwRefContainer<ComponentData>(new KyGameComponent());
	AddComponent(m_rootComponent);

	std::string listText = ReadComponentList();
	rapidjson::Document list;
	list.Parse(listText.data(), listText.size());
	if (list.HasParseError())
	{
		FatalErrorAt("ComponentLoader", 75, "Error parsing components.json: %d", static_cast<int>(list.GetParseError()));
	}

	KY_ASSERT(list.IsArray());
	for (const auto& entry : list.GetArray())
	{
		KY_ASSERT(entry.IsString());
		std::string name = entry.GetString();
		// The listed name becomes a file name: "a:b" loads from "a-b.so".
		std::replace(name.begin(), name.end(), ':', '-');
		AddComponent(fwRefContainer<ComponentData>(new DllGameComponent(fmt::sprintf("%s.so", name))));
	}

	// Linking waits until every component is known, so the order of entries in the list doesn't
	// matter for finding a provider. The first provider that matches in m_knownComponents order is
	// taken, and each dependency gets at most one link.
	for (auto& [name, component] : m_knownComponents)
	{
		for (const auto& dependency : component->GetDependencies())
		{
			bool resolved = false;
			for (auto& [providerName, provider] : m_knownComponents)
			{
				for (const auto& provided : provider->GetProvides())
				{
					if (dependency.IsMatchedBy(provided))
					{
						component->AddDependency(provider);
						resolved = true;
						break;
					}
				}
				if (resolved)
				{
					break;
				}
			}
			// A dependency whose first name part is "vendor" may stay without a provider; any
			// other unresolved one is fatal.
			if (!resolved && dependency.GetCategory() != "vendor")
			{
				FatalErrorAt("ComponentLoader", 280, "Unable to resolve dependency for %s.\n", dependency.GetString());
			}
		}
	}

	std::vector<fwRefContainer<ComponentData>> order;
	std::set<ComponentData*> visited;
	std::set<ComponentData*> onPath;
	for (auto& [name, component] : m_knownComponents)
	{
		if (!visited.count(component.GetRef()))
		{
			Visit(component, visited, onPath, order);
		}
	}

	m_loadedComponents.clear();
	for (const auto& component : order)
	{
		m_loadedComponents.push_back(LoadComponent(component->GetName()));
		// The instance is made right after its own library loads and before the next component's
		// turn. Outside a cycle, its dependencies are therefore already loaded, with their
		// automatic instances created.
		if (component->ShouldAutoInstance())
		{
			auto instance = component->CreateManualInstance();
			instance->SetUserData("");
		}
	}
}

fwRefContainer<ComponentData> ComponentLoader::LoadComponent(const std::string& name)
{
	auto it = m_knownComponents.find(name);
	if (it == m_knownComponents.end())
	{
		FatalErrorAt("ComponentLoader", 330, "Unknown component %s.", name);
	}
	// Repeated requests for a name load it once; later ones just return the known component.
	if (!it->second->IsLoaded())
	{
		it->second->Load();
	}
	return it->second;
}

void ComponentLoader::ForAllComponents(const std::function<void(const fwRefContainer<ComponentData>&)>& callback)
{
	for (const auto& component : m_loadedComponents)
	{
		callback(component);
	}
}

void ComponentLoader::DoGameLoad(void* module)
{
	for (const auto& component : m_loadedComponents)
	{
		trace("pre-gameload component %s\n", component->GetName());
		// Only a component's first instance is told, and one without instances is passed over.
		if (!component->GetInstances().empty())
		{
			component->GetInstances().front()->DoGameLoad(module);
		}
	}
}
