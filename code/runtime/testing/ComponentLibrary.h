#pragma once

// One component library made and initialised as the component loader does:
// opened by path (a library the process already links is found with
// RTLD_NOLOAD), its component created and initialised. Kept by the caller
// for the process: the library stays initialised.

#include "Component.h"

#include <expected>
#include <string>

#include <dlfcn.h>

inline std::expected<fwRefContainer<Component>, std::string> InitializeComponentLibrary(const std::string& path,
                                                                                        int flags = RTLD_NOW)
{
	void* library = dlopen(path.c_str(), flags);
	if (!library)
	{
		const char* error = dlerror();
		return std::unexpected(error ? std::string(error) : path + " is not loaded");
	}
	auto create = reinterpret_cast<Component* (*)()>(dlsym(library, "CreateComponent"));
	if (!create)
	{
		return std::unexpected(path + " has no CreateComponent");
	}
	fwRefContainer<Component> component(create());
	if (!component->Initialize())
	{
		return std::unexpected(path + " did not initialise");
	}
	return component;
}
