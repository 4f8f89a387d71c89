// The resource manifest loader with its sandbox: the input is a manifest
// (the first byte says whether it is a kymanifest.lua or an old
// __resource.lua), run with the installed vocabulary in the loader's own
// state. Each input runs under the fuzzer's time and memory bounds, which
// hold only if the sandbox's instruction budget and heap limit do. Besides
// memory safety and those bounds:
//   - a load succeeds or gives an error text, never both nor neither;
//   - nothing survives a load: loading the same manifest again gives the
//     same entries and the same error message.

#include "Component.h"
#include "LuaMetaDataLoader.h"
#include "RelativeDevice.h"
#include "ResourceMetaDataComponent.h"
#include "VFSManager.h"

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "FuzzCheck.h"

namespace
{
namespace fs = std::filesystem;

std::vector<fwRefContainer<Component>> g_components;
fwRefContainer<ky::ResourceMetaDataComponent> g_metaData;
fs::path g_folder;

// A component library of the main tree, initialised as the component
// loader does (as the tests' ComponentLibrary.h does, whose std::expected
// this clang cannot compile).
void Initialize(const std::string& name)
{
	std::string path = std::string(QUOVAN_FUZZ_BIN_DIR) + "/" + name;
	void* library = dlopen(path.c_str(), RTLD_NOW);
	auto create = library ? reinterpret_cast<Component* (*)()>(dlsym(library, "CreateComponent")) : nullptr;
	fwRefContainer<Component> component(create ? create() : nullptr);
	if (!component.GetRef() || !component->Initialize())
	{
		std::fprintf(stderr, "%s does not initialise\n", path.c_str());
		std::abort();
	}
	g_components.push_back(component);
}

struct Result
{
	std::optional<std::string> error;
	std::map<std::string, std::vector<std::string>> entries;
};

Result Load(ky::ResourceMetaDataComponent& metaData)
{
	Result result;
	result.error = metaData.LoadMetaData(g_folder.string());
	// A traceback names a function by a global that holds it, found in
	// table order, which each new state's hash seed may change where two
	// globals hold one function (vec4, vector4): the message before it is
	// what must repeat.
	if (result.error)
	{
		result.error = result.error->substr(0, result.error->find("\nstack traceback:"));
	}
	result.entries = metaData.GetAllEntries();
	return result;
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	Initialize("vfslocal.so");
	Initialize("resources.so");
	vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(std::string(QUOVAN_FUZZ_BIN_DIR) + "/ostra/")), "ostra:/");
	// One folder per fuzzer process, in the fuzz build's work folder; those
	// of processes that are gone (libFuzzer ends without exit handlers) go.
	fs::path work = QUOVAN_FUZZ_WORK_DIR;
	fs::create_directories(work);
	for (const fs::directory_entry& entry : fs::directory_iterator(work))
	{
		pid_t owner = pid_t(std::atoi(entry.path().filename().c_str()));
		if (owner > 0 && kill(owner, 0) != 0)
		{
			fs::remove_all(entry.path());
		}
	}
	g_folder = work / std::to_string(getpid()) / "myres";
	fs::create_directories(g_folder);
	// The loader reads the manifest only; no resource is needed for that.
	g_metaData = fwRefContainer<ky::ResourceMetaDataComponent>(new ky::ResourceMetaDataComponent(nullptr));
	g_metaData->SetMetaDataLoader(fwRefContainer<ky::ResourceMetaDataLoader>(new ky::LuaMetaDataLoader()));
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
	{
		return 0;
	}
	const bool old = data[0] & 1;
	fs::remove(g_folder / "kymanifest.lua");
	fs::remove(g_folder / "__resource.lua");
	std::ofstream(g_folder / (old ? "__resource.lua" : "kymanifest.lua"), std::ios::binary)
	    .write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));

	auto& metaData = *g_metaData;
	Result first = Load(metaData);
	Check(!first.error || !first.error->empty());
	Result again = Load(metaData);
	Check(again.error == first.error);
	Check(again.entries == first.entries);
	return 0;
}
