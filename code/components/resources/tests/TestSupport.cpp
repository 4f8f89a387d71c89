/*
 * Stands in for the component loader and for manifests on disk. The environment loads the
 * libraries, then hooks console output and the creation of resources, so that each new resource
 * reads its manifest from a table by its own name. A listener empties that table as each test
 * starts, so a test has to fill it before it loads a resource. Printed text gathers in one string,
 * under a lock, until a test takes it.
 */
#include "TestSupport.h"

#include "ComponentLibrary.h"
#include "console/Console.h"

#include <mutex>

#include <gtest/gtest.h>

#include <filesystem>

#include <dlfcn.h>

namespace ky::test
{
std::mutex& OutputLock();
std::string& Output();

namespace
{
// Runs the library's init functions the way the component loader would.
class ResourcesLibrary : public ::testing::Environment
{
public:
	void SetUp() override
	{
		// The mount table first, as the loader orders the two libraries.
		InitializeLibrary("vfslocal.so");
		InitializeLibrary("resources.so");

		CoreAddPrintListener([](std::string_view channel, const char* text) {
			if (channel == "resources")
			{
				std::lock_guard lock(OutputLock());
				Output() += text;
			}
		});

		Resource::OnInitializeInstance.Connect([](Resource* resource) {
			fwRefContainer<ResourceMetaDataComponent> metaData(new ResourceMetaDataComponent(resource));
			metaData->SetMetaDataLoader(fwRefContainer<ResourceMetaDataLoader>(new TableLoader()));
			resource->SetComponent(metaData);
			return true;
		}, -1);
	}

private:
	// Found beside resources.so, the way the loader finds every component.
	void InitializeLibrary(const char* name)
	{
		// Asks the dynamic linker which file holds CreateResourceManager; that file's folder is
		// where the named library is looked for.
		Dl_info info{};
		ASSERT_NE(dladdr(reinterpret_cast<void*>(&CreateResourceManager), &info), 0);
		std::string path = std::filesystem::path(info.dli_fname).parent_path() / name;
		auto component = InitializeComponentLibrary(path);
		ASSERT_TRUE(component.has_value()) << component.error();
		m_components.push_back(*component);
	}

	class TableLoader : public ResourceMetaDataLoader
	{
	public:
		std::optional<std::string> LoadMetaData(ResourceMetaDataComponent* component, const std::string&) override
		{
			const std::string& name = component->GetResource()->GetName();
			auto it = Manifests().find(name);
			if (it == Manifests().end())
			{
				// A name without an entry is no error: the resource loads with no metadata.
				return std::nullopt;
			}
			// Entries count as lines from 1, so the third entry of "foo" is placed at
			// foo/kymanifest.lua:3.
			int line = 1;
			for (const auto& [key, value] : it->second)
			{
				if (key == "!error")
				{
					// The value becomes the load's error text; entries listed before it have
					// already been added.
					return value;
				}
				component->AddMetaData(key, value, {name + "/kymanifest.lua", line++});
			}
			return std::nullopt;
		}
	};

	std::vector<fwRefContainer<Component>> m_components;
};

// Registered during static initialisation, before the tests run; googletest owns and deletes the
// environment.
[[maybe_unused]] auto* g_environment = ::testing::AddGlobalTestEnvironment(new ResourcesLibrary());

// Every test starts from an empty manifest table.
class ManifestReset : public ::testing::EmptyTestEventListener
{
	void OnTestStart(const ::testing::TestInfo&) override { Manifests().clear(); }
};

[[maybe_unused]] const bool g_listening = [] {
	::testing::UnitTest::GetInstance()->listeners().Append(new ManifestReset());
	return true;
}();
}

// Built on first use, so it exists whichever static initialiser or print asks for it first.
std::mutex& OutputLock()
{
	static std::mutex lock;
	return lock;
}

std::string& Output()
{
	static std::string output;
	return output;
}

std::string TakeResourcesOutput()
{
	std::lock_guard lock(OutputLock());
	return std::exchange(Output(), {});
}

ManifestTable& Manifests()
{
	static ManifestTable table;
	return table;
}

fwRefContainer<ResourceManager> MakeManager()
{
	return fwRefContainer<ResourceManager>(CreateResourceManager());
}

fwRefContainer<Resource> AddLoadedResource(ResourceManager* manager, const std::string& name,
                                           std::vector<std::pair<std::string, std::string>> manifest,
                                           const std::string& path)
{
	// In the table before the load, because the loader looks the name up there; a repeated name
	// replaces the earlier entries.
	Manifests()[name] = std::move(manifest);
	fwRefContainer<Resource> resource = manager->CreateResource(name, {});
	std::string error;
	EXPECT_TRUE(resource->LoadFrom(path, &error)) << error;
	return resource;
}

pplx::task<fwRefContainer<Resource>> FolderMounter::LoadResource(const std::string& uri)
{
	return pplx::create_task([this, uri] {
		// With the scheme "test", "test:/tmp/a/foo" drops five characters, which leaves /tmp/a/foo
		// and the name "foo". A trailing slash leaves an empty name and so a null resource. The
		// task uses this mounter, which must outlive it.
		std::string folder = uri.substr(m_scheme.size() + 1);
		std::string name = std::filesystem::path(folder).filename().string();
		if (name.empty() || name == "null")
		{
			return fwRefContainer<Resource>();
		}
		if (name == "throws")
		{
			// The exception is held by the task and rethrown to whoever gets its result.
			throw std::runtime_error("disk on fire");
		}
		fwRefContainer<Resource> resource = m_manager->CreateResource(name, this);
		resource->LoadFrom(folder, nullptr);
		return resource;
	});
}
}
