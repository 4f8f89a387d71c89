#pragma once

// The ban list's dealings with the disk, each one such that no failure or
// crash loses what a file held:
//   - a file is read only when it is a regular file (a pipe in its place
//     would hang the server) and only its absence counts as "no file";
//   - a file is replaced through "<file>.new", written, flushed to the disk
//     with its folder before and after the rename, so that a crash or a
//     power cut leaves the old file or the new one, whole;
//   - a file kept aside goes to the first free name of "<file>.unreadable",
//     "<file>.unreadable.2", ..., made so as never to replace one.

#include "KyExport.h"

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace ky
{
struct FileContents
{
	enum class Outcome
	{
		Read,
		Missing,
		Failed,
	};
	Outcome outcome = Outcome::Missing;
	std::string text;
	// Why it could not be read.
	std::string error;
	// The file's permission bits, which a file that replaces it keeps.
	mode_t mode = 0644;
};

KY_EXPORT FileContents ReadWholeFile(const std::string& path);

// Empty, or what failed.
KY_EXPORT std::string ReplaceFileDurably(const std::string& path, std::string_view text, mode_t mode);

// The name the copy was made under, or none (and why).
KY_EXPORT std::optional<std::string> KeepFileAside(const std::string& path, std::string_view text, mode_t mode,
                                                   std::string* error);

// Flushes the folder's own entries (a rename, a new file) to the disk.
KY_EXPORT std::string SyncFolderOf(const std::string& path);
}
