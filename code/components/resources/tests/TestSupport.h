#pragma once

// Shared fixtures: the resources library initialised once per test process,
// a test mounter that creates resources from folders on disk, a manifest
// loader fed from a table, and a temporary folder tree.

#include "ScratchFolder.h"

#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"
#include "ResourceMounter.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ky::test
{
// Manifest entries, by resource name, that the table loader hands out.
using ManifestTable = std::map<std::string, std::vector<std::pair<std::string, std::string>>>;

ManifestTable& Manifests();

// Everything printed on the "resources" channel since the last call, joined.
std::string TakeResourcesOutput();

// Makes the manager with a table loader on every resource it creates.
fwRefContainer<ResourceManager> MakeManager();

// Creates (and loads) a resource whose manifest is the given entries.
fwRefContainer<Resource> AddLoadedResource(ResourceManager* manager, const std::string& name,
                                           std::vector<std::pair<std::string, std::string>> manifest = {},
                                           const std::string& path = "/nonexistent");

// Loads "test:<folder>" URIs: the resource is named after the folder's last
// component and loaded from the folder.
class FolderMounter : public ResourceMounter
{
public:
	explicit FolderMounter(ResourceManager* manager, std::string scheme = "test")
	    : m_manager(manager), m_scheme(std::move(scheme))
	{
	}

	bool HandlesScheme(const std::string& scheme) override { return scheme == m_scheme; }
	pplx::task<fwRefContainer<Resource>> LoadResource(const std::string& uri) override;

	std::vector<std::string> askedSchemes;

private:
	ResourceManager* m_manager;
	std::string m_scheme;
};
}
