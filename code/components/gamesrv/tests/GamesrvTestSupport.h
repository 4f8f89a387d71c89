#pragma once

// The libraries the game server's resource code needs, initialised once per
// test process in the loader's order, the installed system folder mounted as
// ostra:/, and a scratch folder tree per test.

#include "ResourceManager.h"

#include <filesystem>
#include <map>
#include <string>

namespace ky::test
{
class ScratchFolder
{
public:
	ScratchFolder();
	~ScratchFolder();

	const std::filesystem::path& Path() const { return m_path; }

	// Writes files given by paths relative to the folder, making folders.
	void Write(const std::map<std::string, std::string>& files) const;

private:
	std::filesystem::path m_path;
};
}
