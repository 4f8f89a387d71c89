#pragma once

// Which files of a resource its players get: the package's inputs (the
// manifest and the files its client-side directives name) and the stream
// files served one by one (everything below stream/). Files the manifest
// gives to the server alone never belong to either list.
//
// Threads: svMain, where the resource's manifest entries are read.

#include "KyExport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace ky
{
class Resource;
}

namespace ky::files
{
struct ClientFileList
{
	// Relative to the resource's folder, '/'-separated, in byte order.
	std::vector<std::string> packaged;
	std::vector<std::string> stream;
};

KY_EXPORT ClientFileList CollectClientFiles(Resource* resource);
// The package's inputs alone, without walking stream/.
KY_EXPORT std::vector<std::string> CollectPackagedFiles(Resource* resource);

// Whether `path` (a file inside the resource's folder) is, or is linked to,
// one its manifest keeps on the server (server scripts, server_only
// entries), which players must never get.
KY_EXPORT bool IsServerFile(Resource* resource, const std::filesystem::path& path);

// The files below `root`/stream, relative to `root`, in byte order. Links
// that lead out of `root` are left out.
KY_EXPORT std::vector<std::string> ListStreamFiles(const std::string& root);

// Whether `path`, links followed, names something within `realRoot` (itself
// already canonical); false for a path that does not exist.
bool LiesInside(const std::filesystem::path& path, const std::filesystem::path& realRoot);
}
