#pragma once

// A resource: a named folder of manifest, scripts and files that the server
// runs. Other components attach behaviour by connecting to its hook lists and
// attach per-resource objects to its component registry, mostly from
// Resource::OnInitializeInstance. Every operation runs on the thread that
// drives the owning manager; the resource holds no lock.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <functional>
#include <string>
#include <vector>

namespace ky
{
class ResourceManager;

enum class ResourceState : int32_t
{
	Uninitialized = 0,
	Stopped = 1,
	Starting = 2,
	Started = 3,
};

class KY_EXPORT Resource : public fwRefCountable, public ComponentHolderImpl<Resource>
{
public:
	// The order of these lists is shared by every library that reaches them.
	fwEvent<> OnMetaDataLoaded;
	fwEvent<> OnBeforeStart;
	fwEvent<std::vector<char>*> OnScriptSourceLoading;
	fwEvent<> OnStart;
	fwEvent<> OnStop;
	fwEvent<> OnBeforeTick;
	fwEvent<> OnAfterTick;
	fwEvent<> OnScriptsCreated;
	fwEvent<> OnEnterRuntime;
	fwEvent<> OnLeaveRuntime;
	fwEvent<> OnRemove;

	virtual const std::string& GetName() = 0;
	virtual const std::string& GetIdentifier() = 0;
	virtual const std::string& GetPath() = 0;
	virtual ResourceState GetState() = 0;

	// Loads the manifest once; a failure still leaves the resource Stopped.
	virtual bool LoadFrom(const std::string& rootPath, std::string* errorState = nullptr) = 0;
	virtual bool Start() = 0;
	virtual bool Stop() = 0;
	virtual void Tick(const std::function<void()>& callable) = 0;
	virtual ResourceManager* GetManager() = 0;

	// Fired by every new resource before anyone else can see it.
	static fwEvent<Resource*> OnInitializeInstance;
};
}
