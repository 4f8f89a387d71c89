/*
 * Reads a folder with opendir and readdir, keeping "." and ".." as they come, and classifies
 * entries with stat.
 */
#include "platform/HostGlobSource.h"

#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace ky
{
// The folder has to end in a slash, since names are appended directly: "/srv/a/" and "b" are
// tested as "/srv/a/b".
std::optional<std::vector<GlobListEntry>> HostGlobSource::List(const std::string& folder)
{
	auto close = [](DIR* dir) { closedir(dir); };
	std::unique_ptr<DIR, decltype(close)> handle(opendir(folder.c_str()), close);
	if (!handle)
	{
		return std::nullopt;
	}

	std::vector<GlobListEntry> entries;
	while (dirent* entry = readdir(handle.get()))
	{
		GlobListEntry listed;
		listed.name = entry->d_name;
		// Followed, as a listing reports a link to a folder as a folder.
		listed.isFolder = IsFolder(folder + listed.name);
		entries.push_back(std::move(listed));
	}
	return entries;
}

bool HostGlobSource::IsFolder(const std::string& path)
{
	struct stat info;
	return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
}
