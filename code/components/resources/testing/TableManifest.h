#pragma once

// Resources whose manifest is a table written in the test instead of a
// manifest file, in a test process that started its components with
// StartLoadedComponents. A test that includes this links the resources
// component.

#include "LoadedComponents.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ResourceMetaDataComponent.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ky::test
{
using Manifest = std::vector<std::pair<std::string, std::string>>;

class TableMetaDataLoader : public ResourceMetaDataLoader
{
public:
	explicit TableMetaDataLoader(Manifest manifest) : m_manifest(std::move(manifest)) {}

	std::optional<std::string> LoadMetaData(ResourceMetaDataComponent* component, const std::string&) override
	{
		for (const auto& [key, value] : m_manifest)
		{
			component->AddMetaData(key, value, {});
		}
		return std::nullopt;
	}

private:
	Manifest m_manifest;
};

// Creates the resource and loads it from folder with the table as its
// manifest; a failed load fails the test.
inline fwRefContainer<Resource> AddResource(ResourceManager* manager, const std::string& name,
                                            const std::string& folder, Manifest manifest)
{
	auto resource = manager->CreateResource(name, {});
	resource->GetComponent<ResourceMetaDataComponent>()->SetMetaDataLoader(
	    fwRefContainer<ResourceMetaDataLoader>(new TableMetaDataLoader(std::move(manifest))));
	std::string error;
	EXPECT_TRUE(resource->LoadFrom(folder, &error)) << error;
	return resource;
}
}
