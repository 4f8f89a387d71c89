#pragma once

// A fresh folder of one test's own under the system's temporary directory,
// removed with everything in it when the test ends. Cases run side by side
// in many processes, so every folder's name is made unique by mkdtemp.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include <stdlib.h>

class ScratchFolder
{
public:
	explicit ScratchFolder(std::string_view prefix = "quovan-test")
	{
		std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
		if (mkdtemp(pattern.data()) == nullptr)
		{
			throw std::runtime_error("cannot make a scratch folder from " + pattern);
		}
		m_path = pattern;
	}

	~ScratchFolder()
	{
		std::error_code ignored;
		std::filesystem::remove_all(m_path, ignored);
	}

	ScratchFolder(const ScratchFolder&) = delete;
	ScratchFolder& operator=(const ScratchFolder&) = delete;

	const std::string& Path() const { return m_path; }

	std::string operator/(std::string_view relative) const { return m_path + "/" + std::string(relative); }

	// Writes a file, making the folders on its way.
	void Write(std::string_view relative, std::string_view content = "x") const
	{
		std::filesystem::path file = *this / relative;
		std::filesystem::create_directories(file.parent_path());
		std::ofstream(file, std::ios::binary) << content;
	}

	void MakeFolder(std::string_view relative) const { std::filesystem::create_directories(*this / relative); }

private:
	std::string m_path;
};

inline std::string ReadText(const std::filesystem::path& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(file), {});
}
