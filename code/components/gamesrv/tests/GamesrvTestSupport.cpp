/*
 * Brings up the component libraries through a global test environment, before the first test, and
 * gives each ScratchFolder a randomly named tree in the temporary directory that its destructor
 * removes.
 */
#include "GamesrvTestSupport.h"

#include "ComponentLibraries.h"

#include <fstream>
#include <random>

namespace ky::test
{
namespace
{
const auto* g_environment =
	::testing::AddGlobalTestEnvironment(new ComponentLibraries({"vfslocal.so", "resources.so", "manifestlua.so", "scripting.so"}));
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
		// A name ending in '/' makes a folder alone: for "a/b/" the parent path is already "a/b".
		if (!relative.ends_with('/'))
		{
			std::ofstream(path) << text;
		}
	}
}
}
