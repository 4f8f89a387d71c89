#pragma once

// The file database of one resource: cache/files/<resource>/ holds its
// package (resource.rpf) and files.json, which records the package's
// inputs (name, size, modification time), the package's size and hash and
// the hash of each stream file with its size and time. Building again
// rewrites the package only when an input changed, and hashes again only the
// stream files that changed.
//
// Threads: any one thread per resource at a time (the builder's worker).

#include "files/ClientFiles.h"
#include "files/ResourceFileSet.h"

#include "KyExport.h"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace ky::files
{
struct BuildRequest
{
	std::string resourceRoot;
	// cache/files/<resource>
	std::string cacheFolder;
	ClientFileList files;
	// Files registered as assets, relative to the resource root, served
	// like stream files.
	std::vector<std::string> assets;
};

struct BuildResult
{
	ResourceFileSet set;
	bool packageRebuilt = false;
	int streamFilesHashed = 0;
};

KY_EXPORT std::expected<BuildResult, std::string> BuildResourceFiles(const BuildRequest& request);

// Size and modification time of a regular file; none for anything else.
struct FileStamp
{
	uint64_t size = 0;
	int64_t modifiedNs = 0;
	bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> StampFile(const std::string& path);
std::optional<FileStamp> StampDescriptor(int descriptor);

// SHA-1 of the file's bytes, lower-case hex.
std::expected<std::string, std::string> HashFile(const std::string& path);

// A record of one stream or asset file, hashed now.
std::expected<FileRecord, std::string> RecordFile(const std::string& hostPath);
}
