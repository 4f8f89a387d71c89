/*
 * Keeps resources by name, loads them through the mounter that handles their URI's scheme, and
 * enumerates, resets and removes them. A load goes from URI to mounter to a continuation, which
 * records the names the new resource provides before it completes the caller's task; GetResource
 * can later fall back on those names. One lock guards the resource and provider tables, another
 * the mounters. Enumeration, ticks, resets and removals run with this manager set as current, so
 * that the code they call can find it.
 */
#include "ResourceManagerImpl.h"

#include "CurrentManager.h"
#include "InitFunction.h"
#include "ResourceImpl.h"
#include "ResourceMetaDataComponent.h"
#include "TaskErrors.h"
#include "UriScheme.h"
#include "Utils.h"

#include <deque>
#include <utility>

namespace ky
{
fwEvent<ResourceManager*> ResourceManager::OnInitializeInstance;

namespace
{
// Installed once by the script host before any call runs.
ResourceManager::CallRefCallback g_callRefCallback;

// ForAllResources copies the resources into a scratch list and calls out
// with no lock held. Each thread keeps one list per nesting depth, so nested
// and concurrent enumerations never share slots, and a steady-state
// enumeration neither allocates nor touches reference counts.
struct EnumerationScratch
{
	// A deque: growing it for a nested call keeps the outer lists in place.
	std::deque<std::vector<fwRefContainer<Resource>>> lists;
	// Number of ScratchList objects alive on this thread, and so the index of the next free list.
	size_t depth = 0;
};

thread_local EnumerationScratch g_scratch;

// Claims one list for the length of a scope. Claims must end in reverse order, as locals do,
// because release only lowers the depth.
class ScratchList
{
public:
	ScratchList()
	{
		if (g_scratch.lists.size() <= g_scratch.depth)
		{
			g_scratch.lists.resize(g_scratch.depth + 1);
		}
		m_depth = g_scratch.depth++;
	}

	// The list keeps its contents, which is what lets the next enumeration at this depth reuse
	// them.
	~ScratchList() { --g_scratch.depth; }

	std::vector<fwRefContainer<Resource>>& Get() { return g_scratch.lists[m_depth]; }

private:
	size_t m_depth;
};
}

ResourceManagerImpl::ResourceManagerImpl() = default;

ResourceManagerImpl::~ResourceManagerImpl() = default;

ResourceManager* CreateResourceManager()
{
	auto* manager = new ResourceManagerImpl();
	// Components attach here, before the caller gets the manager.
	ResourceManager::OnInitializeInstance(manager);
	return manager;
}

void ResourceManager::SetCallRefCallback(const CallRefCallback& callback)
{
	g_callRefCallback = callback;
}

fwRefContainer<ResourceMounter> ResourceManagerImpl::GetMounterForUri(const std::string& uri)
{
	std::expected<std::string, std::string> scheme = ParseUriScheme(uri);
	if (!scheme)
	{
		trace("%s: %s\n", "GetMounterForUri", scheme.error());
		return {};
	}

	std::lock_guard lock(m_mountersLock);
	// The first mounter added wins when several handle the scheme.
	for (const auto& mounter : m_mounters)
	{
		if (mounter->HandlesScheme(*scheme))
		{
			return mounter;
		}
	}
	return {};
}

void ResourceManagerImpl::RegisterProvides(const fwRefContainer<Resource>& resource)
{
	if (!resource->HasComponent<ResourceMetaDataComponent>())
	{
		return;
	}
	fwRefContainer<ResourceMetaDataComponent> metaData = resource->GetComponent<ResourceMetaDataComponent>();

	std::lock_guard lock(m_resourcesLock);
	for (const auto& [key, value] : metaData->GetEntries("provide"))
	{
		// Several resources may provide one name; they are kept in the order they were registered.
		m_provides[value].push_back(resource);
	}
}

pplx::task<ResourceResult> ResourceManagerImpl::AddResourceWithError(const std::string& uri)
{
	fwRefContainer<ResourceMounter> mounter = GetMounterForUri(uri);
	if (!mounter)
	{
		return pplx::task_from_result(ResourceResult(std::unexpected(ResourceManagerError{"No mounter for resource URI."})));
	}

	pplx::task_completion_event<ResourceResult> completion;
	pplx::task<ResourceResult> loading;
	try
	{
		loading = mounter->LoadResourceWithError(uri);
	}
	catch (...)
	{
		// A mounter that throws right away is turned into a failed task, so both kinds of failure
		// reach the same continuation.
		loading = pplx::task_from_exception<ResourceResult>(std::current_exception());
	}

	// Held by the continuation, so the manager stays alive until a slow load has finished.
	fwRefContainer<ResourceManagerImpl> self(this);
	loading.then([self, completion](pplx::task<ResourceResult> task) {
		ResourceResult result = TakeTaskResult(task);
		if (result)
		{
			// Done before the completion is set, so whoever waits on the task can already look up
			// the provided names.
			self->RegisterProvides(*result);
		}
		completion.set(std::move(result));
	});

	return pplx::create_task(completion);
}

pplx::task<fwRefContainer<Resource>> ResourceManagerImpl::AddResource(const std::string& uri)
{
	return AddResourceWithError(uri).then([](ResourceResult result) {
		// The error is dropped: callers of this form only see an empty reference.
		return result ? *result : fwRefContainer<Resource>();
	});
}

fwRefContainer<Resource> ResourceManagerImpl::GetResource(const std::string& name, bool withProvides)
{
	std::lock_guard lock(m_resourcesLock);

	fwRefContainer<Resource> result;
	if (auto it = m_resources.find(name); it != m_resources.end())
	{
		result = it->second;
	}

	// A resource of that exact name wins in any state but Stopped. Otherwise a Started provider
	// comes first, then the stopped resource itself, then the first provider.
	if (!withProvides || (result && result->GetState() != ResourceState::Stopped))
	{
		return result;
	}

	auto providers = m_provides.find(name);
	if (providers == m_provides.end())
	{
		return result;
	}

	for (const auto& provider : providers->second)
	{
		if (provider->GetState() == ResourceState::Started)
		{
			return provider;
		}
	}
	// No provider is running and nothing has the name itself, so a provider that could be started
	// is returned.
	if (!result && !providers->second.empty())
	{
		return providers->second.front();
	}
	return result;
}

void ResourceManagerImpl::ForAllResources(const std::function<void(const fwRefContainer<Resource>&)>& function)
{
	ScratchList scratch;
	std::vector<fwRefContainer<Resource>>& list = scratch.Get();
	size_t count = 0;

	{
		std::lock_guard lock(m_resourcesLock);
		// The list only grows; its size may exceed the number of resources, so count marks the end
		// of this snapshot.
		if (list.size() < m_resources.size())
		{
			list.resize(m_resources.size());
		}
		for (const auto& [name, resource] : m_resources)
		{
			// Assigning only on a difference spares the reference count updates when nothing has
			// changed.
			if (list[count] != resource)
			{
				list[count] = resource;
			}
			++count;
		}
	}

	// Slots past this snapshot would otherwise keep removed resources alive.
	for (size_t i = count; i < list.size() && list[i]; ++i)
	{
		// Filled slots sit together at the front, so the first empty one ends the sweep. After a
		// snapshot of 5, one of 3 clears slots 3 and 4.
		list[i].reset();
	}

	ScopedCurrentManager current(this);
	// Walks the snapshot: a resource removed by the callback is still visited, one added by it is
	// not.
	for (size_t i = 0; i < count; ++i)
	{
		function(list[i]);
	}
}

void ResourceManagerImpl::ResetResources()
{
	// Held for the whole reset and taken again inside ForAllResources, so this lock has to be
	// recursive.
	std::lock_guard lock(m_resourcesLock);
	ScopedCurrentManager current(this);

	ForAllResources([](const fwRefContainer<Resource>& resource) {
		// Stop comes before Destroy, which sets the state to Uninitialized; a refused stop does
		// not prevent the destruction.
		resource->Stop();
		static_cast<ResourceImpl*>(resource.GetRef())->Destroy();
	});

	// Cleared only after the loop, so that stop handlers can still find other resources by name.
	m_provides.clear();
	m_resources.clear();

	// Raised once the tables are empty; listeners use it to drop what they still hold by resource
	// name or reference.
	OnAfterReset();
}

void ResourceManagerImpl::AddMounter(fwRefContainer<ResourceMounter> mounter)
{
	std::lock_guard lock(m_mountersLock);
	m_mounters.push_back(std::move(mounter));
}

void ResourceManagerImpl::RemoveResource(fwRefContainer<Resource> resource)
{
	ScopedCurrentManager current(this);
	std::lock_guard lock(m_resourcesLock);

	resource->Stop();
	// The cast relies on CreateResource, which makes every resource of this manager a
	// ResourceImpl.
	static_cast<ResourceImpl*>(resource.GetRef())->Destroy();

	// Only this resource's own entry: a newer resource that took over the
	// name stays registered.
	if (auto it = m_resources.find(resource->GetName()); it != m_resources.end() && it->second == resource)
	{
		m_resources.erase(it);
	}
}

fwRefContainer<Resource> ResourceManagerImpl::CreateResource(const std::string& name,
                                                             const fwRefContainer<ResourceMounter>& mounter)
{
	// The constructor raises OnInitializeInstance, so components are in place before the resource
	// can be found by name.
	fwRefContainer<Resource> resource(new ResourceImpl(name, this));
	if (mounter)
	{
		resource->SetComponent(mounter);
	}

	std::lock_guard lock(m_resourcesLock);
	m_resources[name] = resource;
	return resource;
}

void ResourceManagerImpl::Tick()
{
	ScopedCurrentManager current(this);
	OnTick();
}

void ResourceManagerImpl::MakeCurrent()
{
	SetCurrentManager(this, true);
}

std::string ResourceManagerImpl::CallReference(const std::string& functionReference, const std::string& arguments)
{
	if (!g_callRefCallback)
	{
		// Without an installed callback, a call yields an empty result.
		return {};
	}
	SetCurrentManager(this, true);
	return g_callRefCallback(functionReference, arguments);
}
}
