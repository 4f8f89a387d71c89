#pragma once

// Every resource carries a ResourceScriptingComponent. When the resource
// starts, the component creates one object of every script runtime class
// that handles at least one of the resource's shared_script or server_script
// files, gives them a script host, loads the files into them and wires the
// resource's events and ticks to them; when the resource stops it destroys
// them. The ResourceScriptingManagerComponent of the resource manager ticks
// every resource whose runtimes want a per-frame tick.
//
// Threads: start, stop, event delivery and ticks run on the thread that
// drives the resource manager. The runtime map and the handled-event set
// also take lookups and insertions from other threads; only the stop
// handler, on that same thread, clears them.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "ScriptInterfaces.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <tbb/concurrent_unordered_map.h>
#include <tbb/concurrent_unordered_set.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace ky
{
class Resource;
class ResourceManager;
class ResourceMetaDataComponent;
class ResourceScriptingManagerComponent;

class KY_EXPORT ResourceScriptingComponent : public fwRefCountable
{
public:
	explicit ResourceScriptingComponent(Resource* resource);
	~ResourceScriptingComponent() override;

	Resource* GetResource() const { return m_resource; }
	OMPtr<IScriptHost> GetScriptHost() const { return m_scriptHost; }

	// The runtime of that instance id, or empty.
	OMPtr<IScriptRuntime> GetRuntime(int32_t instanceId);
	void ForAllRuntimes(const std::function<void(IScriptRuntime*)>& function);

	// Safe from any thread; "*" stands for every event.
	void AddHandledEvent(const std::string& eventName);
	bool HandlesEvent(const std::string& eventName);

	// An event a player sends (source "net:<id>") reaches this resource's
	// scripts only under a name they declared so, and only with arguments
	// that every runtime takes (BoundedUnpack.h); the rest is dropped, with
	// one warning per name (and player, for the arguments). Declarations
	// last until the resource stops.
	void AddNetEvent(const std::string& eventName);
	bool AcceptsEvent(const std::string& eventName, const std::string& eventPayload, const std::string& eventSource);

	// Ticks every runtime that wants a per-frame tick, inside the resource's
	// own tick (nothing happens while the resource is not started).
	void Tick();

	// Run after the runtimes of a start are created.
	fwEvent<> OnCreatedRuntimes;

	// Run before the host opens a file: the path, which a handler may change,
	// and the file's name as "@resource/file".
	fwEvent<std::string&, const std::string&> OnOpenScript;

private:
	bool HandleStart();
	// One warning for each script entry that names nothing there.
	void WarnAboutMissingScripts(ResourceMetaDataComponent& metaData);
	bool HandleStop();
	// False when a runtime could not be created; the resource then does not
	// start.
	bool CreateEnvironments();
	void LoadScripts(const std::vector<std::string>& sharedScripts, const std::vector<std::string>& serverScripts);

	// Not referenced: the resource owns this component.
	Resource* m_resource;
	// The manager component that ticks this one, from the first start whose
	// runtimes want ticks until the resource is removed or this goes.
	ResourceScriptingManagerComponent* m_tickedBy = nullptr;
	OMPtr<IScriptHost> m_scriptHost;
	tbb::concurrent_unordered_map<int32_t, OMPtr<IScriptRuntime>> m_scriptRuntimes;
	// Manager thread only.
	std::map<int32_t, OMPtr<IScriptTickRuntime>> m_tickRuntimes;
	// Kept across stops and starts.
	tbb::concurrent_unordered_set<std::string> m_eventsHandled;
	// Declared and warned names; scripts declare them on the manager's
	// thread, and players' events arrive there too, but a native may run
	// elsewhere, so they have a lock.
	std::mutex m_netEventsMutex;
	std::set<std::string> m_netEvents;
	std::set<std::string> m_warnedNetEvents;
	// Event name and player of each refused payload warned about.
	std::set<std::pair<std::string, std::string>> m_warnedMalformedEvents;
};

class KY_EXPORT ResourceScriptingManagerComponent : public fwRefCountable, public IAttached<ResourceManager>
{
public:
	void AttachToObject(ResourceManager* manager) override;

	void AddTickedComponent(ResourceScriptingComponent* component);
	void RemoveTickedComponent(ResourceScriptingComponent* component);

private:
	// Manager thread only. Not referenced: a component leaves the set when
	// its resource is removed or when it is destroyed, whichever comes first.
	std::set<ResourceScriptingComponent*> m_tickedComponents;
};
}

DECLARE_INSTANCE_TYPE(ky::ResourceScriptingComponent)
DECLARE_INSTANCE_TYPE(ky::ResourceScriptingManagerComponent)
