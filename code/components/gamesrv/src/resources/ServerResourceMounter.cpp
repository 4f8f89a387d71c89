// Loads resource folders named by "file" URIs. The load runs on the calling
// thread (the scan's, or svMain's), so the task it returns is already done.

#include "resources/ServerResourceMounter.h"

#include "resources/ResourceManifestFiles.h"
#include "resources/ServerResourceList.h"

#include <fmt/printf.h>

namespace ky
{
namespace
{
class ServerResourceMounter final : public ResourceMounter
{
public:
	explicit ServerResourceMounter(ResourceManager* manager) : m_manager(manager) {}

	bool HandlesScheme(const std::string& scheme) override { return scheme == "file"; }

	pplx::task<fwRefContainer<Resource>> LoadResource(const std::string& uri) override
	{
		ResourceResult result = Load(uri);
		return pplx::task_from_result(result ? *result : fwRefContainer<Resource>());
	}

	pplx::task<ResourceResult> LoadResourceWithError(const std::string& uri) override
	{
		return pplx::task_from_result(Load(uri));
	}

private:
	ResourceResult Load(const std::string& uri)
	{
		std::optional<FileResourceLocation> location = ParseFileResourceUri(uri);
		if (!location)
		{
			return Fail(fmt::sprintf("%s is not a resource folder URI.", uri));
		}
		const std::string& name = location->name;

		if (FindManifestFiles(location->path) == ManifestFiles::None)
		{
			Report({.kind = 1, .resource = name, .identifier = "no_manifest", .args = {}});
			return Fail(fmt::sprintf("%s does not have a resource manifest.", name));
		}

		// Taking over a name would leave the resource that holds it running
		// where nothing can reach it.
		if (m_manager->GetResource(name, false))
		{
			return Fail(fmt::sprintf("A resource named %s is already loaded.", name));
		}

		fwRefContainer<Resource> resource = m_manager->CreateResource(name, fwRefContainer<ResourceMounter>(this));
		std::string error;
		if (!resource->LoadFrom(location->path, &error))
		{
			m_manager->RemoveResource(resource);
			Report({.kind = 2, .resource = name, .identifier = "load_failed", .args = {error}});
			return Fail(error);
		}
		return resource;
	}

	static ResourceResult Fail(std::string message)
	{
		return std::unexpected(ResourceManagerError{std::move(message)});
	}

	void Report(resources::ScanMessage message)
	{
		if (m_manager->HasComponent<resources::ServerResourceList>())
		{
			m_manager->GetComponent<resources::ServerResourceList>()->AddScanMessage(std::move(message));
		}
	}

	// Not owned: the manager owns its mounters and outlives them.
	ResourceManager* m_manager;
};
}

fwRefContainer<ResourceMounter> MakeServerResourceMounter(const fwRefContainer<ResourceManager>& manager)
{
	return fwRefContainer<ResourceMounter>(new ServerResourceMounter(manager.GetRef()));
}
}
