// Creation by class id across libraries. Each cache has its own mutex held
// only for lookups and insertions; components are asked outside the locks.

#include "om/OMComponent.h"

#include "ComponentLoader.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace
{
struct CreationCache
{
	std::mutex mutex;
	std::map<std::pair<guid_t, guid_t>, OMComponent*> byKey;
};

struct ImplementationCache
{
	std::mutex mutex;
	std::map<guid_t, std::vector<guid_t>> byInterface;
};

CreationCache& Creations()
{
	static CreationCache cache;
	return cache;
}

ImplementationCache& Implementations()
{
	static ImplementationCache cache;
	return cache;
}

struct FindHandle
{
	std::vector<guid_t> classes;
	size_t cursor = 0;
};

template<typename Visit>
void ForEachObjectModel(Visit&& visit)
{
	ComponentLoader::GetInstance()->ForAllComponents([&](const fwRefContainer<ComponentData>& component) {
		const auto& instances = component->GetInstances();
		if (instances.empty())
		{
			return;
		}
		if (auto* model = QueryComponentInterface<OMComponent>(instances.front().GetRef()))
		{
			visit(model);
		}
	});
}
}

extern "C" KY_EXPORT result_t CoreKyCreateObjectInstance(const guid_t* classId, const guid_t* interfaceId,
                                                         void** outObject)
{
	auto& cache = Creations();
	auto key = std::make_pair(*classId, *interfaceId);

	OMComponent* cached = nullptr;
	{
		std::lock_guard lock(cache.mutex);
		auto it = cache.byKey.find(key);
		if (it != cache.byKey.end())
		{
			cached = it->second;
		}
	}

	result_t result = KY_E_NOINTERFACE;
	if (cached)
	{
		result = cached->CreateObjectInstance(*classId, *interfaceId, outObject);
		if (KY_SUCCEEDED(result))
		{
			return result;
		}
	}

	ForEachObjectModel([&](OMComponent* model) {
		if (result == KY_S_OK)
		{
			return;
		}
		result = model->CreateObjectInstance(*classId, *interfaceId, outObject);
		if (KY_SUCCEEDED(result))
		{
			std::lock_guard lock(cache.mutex);
			cache.byKey.emplace(key, model);
		}
	});
	return result;
}

extern "C" KY_EXPORT void* CoreKyFindFirstImpl(const guid_t* interfaceId, guid_t* outClassId)
{
	auto& cache = Implementations();
	std::vector<guid_t> classes;
	{
		std::lock_guard lock(cache.mutex);
		auto it = cache.byInterface.find(*interfaceId);
		if (it != cache.byInterface.end())
		{
			classes = it->second;
		}
	}

	if (classes.empty())
	{
		ForEachObjectModel([&](OMComponent* model) {
			auto block = model->GetImplementedClasses(*interfaceId);
			classes.insert(classes.begin(), block.begin(), block.end());
		});
		std::lock_guard lock(cache.mutex);
		cache.byInterface.emplace(*interfaceId, classes);
	}

	if (classes.empty())
	{
		return nullptr;
	}
	auto* handle = new FindHandle{std::move(classes), 0};
	*outClassId = handle->classes.front();
	return handle;
}

extern "C" KY_EXPORT int32_t CoreKyFindNextImpl(void* findHandle, guid_t* outClassId)
{
	auto* handle = static_cast<FindHandle*>(findHandle);
	if (!handle || handle->cursor >= handle->classes.size())
	{
		return 0;
	}
	if (++handle->cursor >= handle->classes.size())
	{
		return 0;
	}
	*outClassId = handle->classes[handle->cursor];
	return 1;
}

extern "C" KY_EXPORT void CoreKyFindImplClose(void* findHandle)
{
	delete static_cast<FindHandle*>(findHandle);
}
