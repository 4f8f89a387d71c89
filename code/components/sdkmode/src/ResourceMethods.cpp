// The three run-state methods are one handler read from kRunStateRows; the
// manifest methods share the array check. Elements that are not strings get
// the method's error reply, since no name can be read from them.

#include "ResourceMethods.h"

#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "Utils.h"

#include <cpprest/base_uri.h>

#include <map>
#include <mutex>
#include <vector>

namespace kydk
{
namespace
{
constexpr const char* kNotLoaded = "resource is not loaded";
constexpr const char* kRunStatePayloadError = "Payload must be a string or array of strings";
constexpr const char* kArrayPayloadError = "payload must be an array";

using RunStateOperation = bool (*)(ky::Resource& resource);

bool StartOperation(ky::Resource& resource)
{
	if (resource.GetState() != ky::ResourceState::Started)
	{
		resource.Start();
	}
	return resource.GetState() == ky::ResourceState::Started;
}

bool StopOperation(ky::Resource& resource)
{
	if (resource.GetState() != ky::ResourceState::Stopped)
	{
		resource.Stop();
	}
	return resource.GetState() == ky::ResourceState::Stopped;
}

bool RestartOperation(ky::Resource& resource)
{
	resource.Stop();
	resource.Start();
	return resource.GetState() == ky::ResourceState::Started;
}

struct RunStateRow
{
	std::string_view method;
	const char* oneNameText;
	const char* arrayText;
	RunStateOperation operation;
};

constexpr RunStateRow kRunStateRows[] = {
    {"start", "Starting resource: %s\n", "Starting %d resources\n", &StartOperation},
    {"stop", "Stopping resource: %s\n", "Stopping %d resources\n", &StopOperation},
    {"restart", "Restarting resource: %s\n", "Restarting %d resources\n", &RestartOperation},
};

// The state after the operation, or the error text.
nlohmann::json RunOnName(ky::ResourceManager& manager, const RunStateRow& row, const std::string& name, bool& failed)
{
	auto resource = manager.GetResource(name, true);
	if (!resource.GetRef())
	{
		failed = true;
		return kNotLoaded;
	}
	failed = false;
	return row.operation(*resource);
}

bool AllStrings(const nlohmann::json& array)
{
	for (const auto& element : array)
	{
		if (!element.is_string())
		{
			return false;
		}
	}
	return true;
}

template<size_t Row>
IpcAnswer RunStateMethod(ky::ResourceManager& manager, const nlohmann::json& payload)
{
	const RunStateRow& row = kRunStateRows[Row];
	bool failed = false;
	if (payload.is_string())
	{
		trace(row.oneNameText, payload.dump().c_str());
		auto result = RunOnName(manager, row, payload.get<std::string>(), failed);
		return {failed, std::move(result)};
	}
	if (!payload.is_array() || !AllStrings(payload))
	{
		return {true, kRunStatePayloadError};
	}
	trace(row.arrayText, static_cast<int>(payload.size()));
	nlohmann::json results = nlohmann::json::array();
	for (const auto& element : payload)
	{
		const auto& name = element.get_ref<const std::string&>();
		results.push_back({name, RunOnName(manager, row, name, failed)});
	}
	return {false, std::move(results)};
}

// The resource name of a load URI: its fragment. Empty when the text is no
// URI or has no (or an empty) fragment.
std::string FragmentOf(const std::string& uri)
{
	try
	{
		return web::uri(uri).fragment();
	}
	catch (const std::exception&)
	{
		return {};
	}
}

IpcAnswer LoadMethod(ky::ResourceManager& manager, const nlohmann::json& payload)
{
	if (!payload.is_array() || !AllStrings(payload))
	{
		return {true, kArrayPayloadError};
	}
	trace("Loading resources:\n");

	// The first value recorded for a URI stays; continuations record from
	// the task library's threads.
	std::mutex resultsLock;
	std::map<std::string, bool> results;
	auto record = [&](const std::string& uri, bool loaded) {
		std::lock_guard lock(resultsLock);
		results.try_emplace(uri, loaded);
	};

	std::vector<pplx::task<void>> loads;
	for (const auto& element : payload)
	{
		const auto& uri = element.get_ref<const std::string&>();
		std::string name = FragmentOf(uri);
		if (name.empty())
		{
			record(uri, false);
			continue;
		}
		if (manager.GetResource(name, true).GetRef())
		{
			trace(" - already-loaded %s\n", uri);
			record(uri, true);
			continue;
		}
		loads.push_back(manager.AddResource(uri).then([uri, &record](pplx::task<fwRefContainer<ky::Resource>> load) {
			bool loaded = false;
			try
			{
				loaded = load.get().GetRef() != nullptr;
			}
			catch (const std::exception&)
			{
			}
			trace(loaded ? " - loaded %s\n" : " - failed-to-load %s\n", uri);
			record(uri, loaded);
		}));
	}
	for (auto& load : loads)
	{
		load.wait();
	}
	trace(" . Done loading resources\n");

	nlohmann::json reply = nlohmann::json::object();
	for (const auto& [uri, loaded] : results)
	{
		reply[uri] = loaded;
	}
	return {false, std::move(reply)};
}

// Unload and reload: the same walk over names, with its own texts, lookup
// and action for each name found.
struct NamedWalk
{
	const char* heading;
	const char* done;
	const char* foundText;
	bool withProvides;
	// Unload names the resource before it goes; reload after it re-read.
	bool announceFirst;
	void (*action)(ky::ResourceManager& manager, const fwRefContainer<ky::Resource>& resource);
};

IpcAnswer WalkNames(ky::ResourceManager& manager, const nlohmann::json& payload, const NamedWalk& walk)
{
	if (!payload.is_array() || !AllStrings(payload))
	{
		return {true, kArrayPayloadError};
	}
	trace(walk.heading);
	for (const auto& element : payload)
	{
		const auto& name = element.get_ref<const std::string&>();
		auto resource = manager.GetResource(name, walk.withProvides);
		if (!resource.GetRef())
		{
			trace(" - not-even-loaded %s\n", name);
			continue;
		}
		if (walk.announceFirst)
		{
			trace(walk.foundText, name);
		}
		walk.action(manager, resource);
		if (!walk.announceFirst)
		{
			trace(walk.foundText, name);
		}
	}
	trace(walk.done);
	return {false, nullptr};
}

void Unload(ky::ResourceManager& manager, const fwRefContainer<ky::Resource>& resource)
{
	resource->Stop();
	manager.RemoveResource(resource);
}

void Reload(ky::ResourceManager&, const fwRefContainer<ky::Resource>& resource)
{
	// The manifest's own error text is the resource's concern; the editor
	// sees the reloaded line either way.
	if (resource->HasComponent<ky::ResourceMetaDataComponent>())
	{
		resource->GetComponent<ky::ResourceMetaDataComponent>()->LoadMetaData(resource->GetPath());
	}
}

// Unload takes exact names only; reload also a name a resource provides.
constexpr NamedWalk kUnloadWalk{"Unloading resources:\n", " . Done unloading resources\n", " - unloaded %s\n", false, true,
                               &Unload};
constexpr NamedWalk kReloadWalk{"Reloading resources:\n", " . Done reloading resources\n", " - reloaded %s\n", true, false,
                               &Reload};

IpcAnswer UnloadMethod(ky::ResourceManager& manager, const nlohmann::json& payload)
{
	return WalkNames(manager, payload, kUnloadWalk);
}

IpcAnswer ReloadMethod(ky::ResourceManager& manager, const nlohmann::json& payload)
{
	return WalkNames(manager, payload, kReloadWalk);
}

struct MethodRow
{
	std::string_view name;
	ResourceMethod method;
};

constexpr MethodRow kMethodRows[] = {
    {"load", &LoadMethod},
    {"unload", &UnloadMethod},
    {"reload", &ReloadMethod},
    {kRunStateRows[2].method, &RunStateMethod<2>},
    {kRunStateRows[0].method, &RunStateMethod<0>},
    {kRunStateRows[1].method, &RunStateMethod<1>},
};
}

ResourceMethod FindResourceMethod(std::string_view name)
{
	for (const auto& row : kMethodRows)
	{
		if (row.name == name)
		{
			return row.method;
		}
	}
	return nullptr;
}

const std::vector<std::string_view>& ResourceMethodNames()
{
	static const std::vector<std::string_view> names = [] {
		std::vector<std::string_view> list;
		for (const auto& row : kMethodRows)
		{
			list.push_back(row.name);
		}
		return list;
	}();
	return names;
}
}
