#pragma once

// A fresh folder under the system's temporary directory, removed with
// everything in it when the test ends.

#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

class TempFolder
{
public:
	TempFolder()
	{
		std::string pattern = (std::filesystem::temp_directory_path() / "vfs-test-XXXXXX").string();
		m_path = mkdtemp(pattern.data());
	}

	~TempFolder() { std::filesystem::remove_all(m_path); }

	std::string operator/(const std::string& name) const { return m_path + "/" + name; }
	const std::string& Path() const { return m_path; }

	void Write(const std::string& name, const std::string& content) const
	{
		std::ofstream(*this / name, std::ios::binary) << content;
	}

private:
	std::string m_path;
};
