#pragma once

// The "file" URIs of the monitor's own resources: the folder in the path,
// the resource name in the fragment, each percent-encoded by the URL rules.

#include <optional>
#include <string>

namespace ky
{
// Empty when the URL library refuses a part.
std::string MakeResourceFolderUri(const std::string& folder, const std::string& name);

struct ResourceFolderLocation
{
	std::string path;
	std::string name;
};

// Nothing for a text that is no URL or has no path or no fragment. A "%"
// not followed by two hex digits decodes as itself.
std::optional<ResourceFolderLocation> ParseResourceFolderUri(const std::string& uri);
}
