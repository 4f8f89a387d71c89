#pragma once

// Which manifest files a resource folder holds. The loader reads
// kymanifest.lua when it is there and __resource.lua otherwise.

#include <string>

namespace ky
{
enum class ManifestFiles
{
	None,
	// __resource.lua alone: an older manifest.
	OldOnly,
	// kymanifest.lua, with or without __resource.lua beside it.
	Current,
};

ManifestFiles FindManifestFiles(const std::string& folder);
}
