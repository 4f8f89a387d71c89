#pragma once

// Writes a resource's client package: an RPF7 archive in its plain "OPEN"
// form, which the game client (and vfs::RagePackfile7) reads.
//
// Layout: a 16-byte header, one 16-byte entry per directory and file, the
// name table, then each file's data from a 512-byte block boundary. Entry 0
// is the root; the children of every directory are stored one after the
// other, sorted by their name bytes, so a reader can search them by halves.
// A file is stored as a raw deflate stream when that is smaller, else as it
// is.

#include "KyExport.h"

#include <expected>
#include <string>
#include <vector>

namespace ky::files
{
struct PackageInput
{
	// '/'-separated, relative to the archive root; no empty segment.
	std::string archiveName;
	std::string hostPath;
};

// Writes the archive to `outputPath`, replacing what is there. The error
// names the input or the limit that failed.
KY_EXPORT std::expected<void, std::string> WritePackage(const std::string& outputPath, const std::vector<PackageInput>& inputs);

// Whether files of these archive names make one archive, by their names
// alone: every name is unique and valid, and the name table (each file's
// and folder's own name and a NUL) starts its last name within the entries'
// 16-bit name offset, about 64 KiB. The error is WritePackage's.
KY_EXPORT std::expected<void, std::string> CheckPackageNames(const std::vector<std::string>& archiveNames);
}
