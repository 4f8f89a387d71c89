#include "GamesrvTestSupport.h"

#include "Component.h"
#include "RelativeDevice.h"
#include "VFSManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <vector>

#include <dlfcn.h>

namespace ky::test
{
namespace
{
std::string BinDirectory()
{
	const char* bin = std::getenv("QUOVAN_BIN_DIR");
	return bin ? bin : ".";
}

class GamesrvLibraries : public ::testing::Environment
{
public:
	void SetUp() override
	{
		for (const char* name : {"vfslocal.so", "resources.so", "manifestlua.so"})
		{
			std::string path = BinDirectory() + "/" + name;
			void* library = dlopen(path.c_str(), RTLD_NOW);
			ASSERT_NE(library, nullptr) << dlerror();
			auto create = reinterpret_cast<Component* (*)()>(dlsym(library, "CreateComponent"));
			ASSERT_NE(create, nullptr);
			fwRefContainer<Component> component(create());
			ASSERT_TRUE(component->Initialize());
			m_components.push_back(component);
		}
		vfs::Mount(fwRefContainer<vfs::Device>(new vfs::RelativeDevice(BinDirectory() + "/ostra/")), "ostra:/");
	}

private:
	std::vector<fwRefContainer<Component>> m_components;
};

const auto* g_environment = ::testing::AddGlobalTestEnvironment(new GamesrvLibraries());
}

ScratchFolder::ScratchFolder()
{
	std::random_device random;
	m_path = std::filesystem::temp_directory_path() / ("gamesrv-" + std::to_string(random()));
	std::filesystem::create_directories(m_path);
}

ScratchFolder::~ScratchFolder()
{
	std::error_code error;
	std::filesystem::remove_all(m_path, error);
}

void ScratchFolder::Write(const std::map<std::string, std::string>& files) const
{
	for (const auto& [relative, text] : files)
	{
		std::filesystem::path path = m_path / relative;
		std::filesystem::create_directories(path.parent_path());
		if (!relative.ends_with('/'))
		{
			std::ofstream(path) << text;
		}
	}
}
}
