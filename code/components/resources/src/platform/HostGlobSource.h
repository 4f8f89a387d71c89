#pragma once

// Folder listings straight from the host file system, for resource roots
// that are host folders.

#include "GlobFileSource.h"

namespace ky
{
class HostGlobSource final : public GlobFileSource
{
public:
	std::optional<std::vector<GlobListEntry>> List(const std::string& folder) override;
	bool IsFolder(const std::string& path) override;
};
}
