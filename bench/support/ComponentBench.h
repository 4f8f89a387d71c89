#pragma once

// What the benchmarks on the real component libraries share: the components
// of the components.json beside the executable initialised as the server's
// loader initialises them, resources given the metadata store the manifest
// loader attaches in the server, and a run that never tears the loaded
// components down.

#include "ComponentLoader.h"
#include "Resource.h"
#include "ResourceMetaDataComponent.h"

#include <benchmark/benchmark.h>

#include <cstdio>

#include <unistd.h>

namespace bench
{
inline void StartComponents()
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

// Runs the benchmarks and ends the process: loaded components are never
// torn down.
[[noreturn]] inline void RunAndExit(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	std::fflush(stdout);
	_exit(0);
}
}
