#pragma once

// The components of the components.json beside a test or benchmark
// executable, started as the server's loader starts them, with each
// resource given the metadata store that the manifest loader attaches in
// the server (these processes fill it themselves).

#include "ComponentLoader.h"
#include "Resource.h"
#include "ResourceMetaDataComponent.h"

inline void StartLoadedComponents()
{
	auto* loader = ComponentLoader::GetInstance();
	loader->Initialize();
	loader->ForAllComponents([](const fwRefContainer<ComponentData>& component) {
		for (const auto& instance : component->GetInstances())
		{
			instance->Initialize();
		}
	});
	ky::Resource::OnInitializeInstance.Connect([](ky::Resource* resource) {
		resource->SetComponent(fwRefContainer<ky::ResourceMetaDataComponent>(new ky::ResourceMetaDataComponent(resource)));
		return true;
	});
}
