/*
 * Checks a folder for the two manifest names, kymanifest.lua first, so a folder with both counts
 * as Current; a path that cannot be read counts as absent.
 */
#include "resources/ResourceManifestFiles.h"

#include <filesystem>
#include <system_error>

namespace ky
{
ManifestFiles FindManifestFiles(const std::string& folder)
{
	auto isFile = [&folder](const char* name) {
		std::error_code error;
		return std::filesystem::is_regular_file(std::filesystem::path(folder) / name, error);
	};
	if (isFile("kymanifest.lua"))
	{
		return ManifestFiles::Current;
	}
	return isFile("__resource.lua") ? ManifestFiles::OldOnly : ManifestFiles::None;
}
}
