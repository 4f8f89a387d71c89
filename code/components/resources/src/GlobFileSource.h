#pragma once

// What the manifest glob needs of a file system: folder listings with each
// entry's kind, and whether a path is a folder. Served by the device that
// holds the resource's root.

#include <optional>
#include <string>
#include <vector>

namespace ky
{
struct GlobListEntry
{
	std::string name;
	bool isFolder = false;
};

class GlobFileSource
{
public:
	virtual ~GlobFileSource() = default;

	// Every entry of the folder (its "." and ".." included when the device
	// reports them), or nothing when the folder cannot be listed.
	virtual std::optional<std::vector<GlobListEntry>> List(const std::string& folder) = 0;

	virtual bool IsFolder(const std::string& path) = 0;
};
}
