#pragma once

// What players may download of one started resource: its package and its
// stream files, by the name they are asked for under /files/<resource>/.

#include <cstdint>
#include <map>
#include <string>

namespace ky::files
{
constexpr const char* kPackageName = "resource.rpf";

struct FileRecord
{
	std::string hostPath;
	uint64_t size = 0;
	// Nanoseconds since the epoch; a file whose size or time moved since it
	// was hashed is no longer the file of that hash.
	int64_t modifiedNs = 0;
	// SHA-1, lower-case hex.
	std::string hash;
	bool stream = false;
};

struct ResourceFileSet
{
	std::map<std::string, FileRecord> files;
};
}
