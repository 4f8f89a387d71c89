#pragma once

// The owner of every resource of one server instance: names to resources,
// provided names to their providers, the mounters that turn URIs into loaded
// resources, and the tick and reset hooks that manager components attach to.
//
// Threads: the thread that drives the manager (svMain) ticks, starts, stops
// and removes; lookups may come from any thread and take the resources lock;
// mounter completions run on the task library's worker threads.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "Resource.h"
#include "ResourceMounter.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <pplx/pplxtasks.h>

#include <functional>
#include <string>

namespace ky
{
class KY_EXPORT ResourceManager : public fwRefCountable, public ComponentHolderImpl<ResourceManager>
{
public:
	fwEvent<> OnTick;
	fwEvent<> OnAfterReset;

	// The resource on success, an empty reference on any error.
	virtual pplx::task<fwRefContainer<Resource>> AddResource(const std::string& uri) = 0;
	virtual pplx::task<ResourceResult> AddResourceWithError(const std::string& uri) = 0;
	virtual fwRefContainer<ResourceMounter> GetMounterForUri(const std::string& uri) = 0;

	// Exact, case-sensitive name; with provides, a Stopped or missing name may
	// be answered by a resource that provides it.
	virtual fwRefContainer<Resource> GetResource(const std::string& name, bool withProvides) = 0;
	virtual void ForAllResources(const std::function<void(const fwRefContainer<Resource>&)>& function) = 0;
	virtual void ResetResources() = 0;
	virtual void AddMounter(fwRefContainer<ResourceMounter> mounter) = 0;
	virtual void RemoveResource(fwRefContainer<Resource> resource) = 0;
	virtual fwRefContainer<Resource> CreateResource(const std::string& name,
	                                                const fwRefContainer<ResourceMounter>& mounter) = 0;
	virtual void Tick() = 0;

	// This manager becomes the calling thread's and the process's fallback.
	virtual void MakeCurrent() = 0;
	virtual std::string CallReference(const std::string& functionReference, const std::string& arguments) = 0;

	// The calling thread's manager; with fallback, the one most recently made
	// current on any thread (possibly null); without, a missing one throws
	// std::runtime_error("No current resource manager.").
	static ResourceManager* GetCurrent(bool allowFallback = true);

	using CallRefCallback = std::function<std::string(const std::string&, const std::string&)>;
	static void SetCallRefCallback(const CallRefCallback& callback);

	static fwEvent<ResourceManager*> OnInitializeInstance;
};

// A new manager with no reference taken.
KY_EXPORT ResourceManager* CreateResourceManager();
}

DECLARE_INSTANCE_TYPE(ky::ResourceManager)
