#pragma once

// The one implementation of ky::ResourceManager.
//
// Locks: m_resourcesLock (recursive) guards the name and provides maps;
// resource stop and remove hooks run under it on the driving thread, and
// may call back into the manager. m_mountersLock (recursive) guards the
// mounter list. The manager never holds both at once.

#include "ResourceManager.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace ky
{
struct NameHash
{
	size_t operator()(std::string_view name) const noexcept
	{
		uint64_t hash = 0xCBF29CE484222325ull;
		for (char ch : name)
		{
			hash ^= static_cast<uint8_t>(ch);
			hash *= 0x100000001B3ull;
		}
		return hash;
	}
};

class ResourceManagerImpl final : public ResourceManager
{
public:
	ResourceManagerImpl();
	~ResourceManagerImpl() override;

	pplx::task<fwRefContainer<Resource>> AddResource(const std::string& uri) override;
	pplx::task<ResourceResult> AddResourceWithError(const std::string& uri) override;
	fwRefContainer<ResourceMounter> GetMounterForUri(const std::string& uri) override;
	fwRefContainer<Resource> GetResource(const std::string& name, bool withProvides) override;
	void ForAllResources(const std::function<void(const fwRefContainer<Resource>&)>& function) override;
	void ResetResources() override;
	void AddMounter(fwRefContainer<ResourceMounter> mounter) override;
	void RemoveResource(fwRefContainer<Resource> resource) override;
	fwRefContainer<Resource> CreateResource(const std::string& name,
	                                        const fwRefContainer<ResourceMounter>& mounter) override;
	void Tick() override;
	void MakeCurrent() override;
	std::string CallReference(const std::string& functionReference, const std::string& arguments) override;

private:
	void RegisterProvides(const fwRefContainer<Resource>& resource);

	std::recursive_mutex m_resourcesLock;
	std::unordered_map<std::string, fwRefContainer<Resource>, NameHash> m_resources;
	// Every provided name with its providers in the order they were added.
	std::unordered_map<std::string, std::vector<fwRefContainer<Resource>>, NameHash> m_provides;

	std::recursive_mutex m_mountersLock;
	std::vector<fwRefContainer<ResourceMounter>> m_mounters;
};
}
