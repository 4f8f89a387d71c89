#include "DumpFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <regex>
#include <system_error>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace crash
{
namespace
{
// The names the dump server gives; anything else in the folder is not ours.
const std::regex kDumpName(R"(^(\d{4}-\d{2}-\d{2}_\d{2}-\d{2}-\d{2}-\d+(-full)?\.dmp|livedump-\d+\.dmp(\.part)?)$)");

bool Older(const DumpEntry& a, const DumpEntry& b)
{
	return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
}
}

std::vector<DumpEntry> ListDumps(const std::string& folder)
{
	std::vector<DumpEntry> dumps;
	DIR* dir = opendir(folder.c_str());
	if (!dir)
	{
		return dumps;
	}
	while (dirent* entry = readdir(dir))
	{
		std::string name = entry->d_name;
		struct stat status{};
		if (!std::regex_match(name, kDumpName) || fstatat(dirfd(dir), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
		    !S_ISREG(status.st_mode))
		{
			continue;
		}
		DumpEntry dump;
		dump.full = name.ends_with("-full.dmp");
		dump.bytes = static_cast<uint64_t>(status.st_blocks) * 512;
		dump.modified = static_cast<int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
		dump.name = std::move(name);
		dumps.push_back(std::move(dump));
	}
	closedir(dir);
	return dumps;
}

std::vector<std::string> ChooseRemovals(std::vector<DumpEntry> dumps, uint32_t maxFull, uint64_t maxBytes,
                                        const std::string& keep)
{
	std::sort(dumps.begin(), dumps.end(), Older);
	std::vector<std::string> removals;
	std::vector<bool> removed(dumps.size(), false);
	auto remove = [&](size_t i) {
		removed[i] = true;
		removals.push_back(dumps[i].name);
	};

	size_t fullCount = std::count_if(dumps.begin(), dumps.end(), [](const DumpEntry& dump) { return dump.full; });
	for (size_t i = 0; i < dumps.size() && fullCount > maxFull; ++i)
	{
		if (dumps[i].full && dumps[i].name != keep)
		{
			remove(i);
			--fullCount;
		}
	}

	uint64_t total = 0;
	for (size_t i = 0; i < dumps.size(); ++i)
	{
		total += removed[i] ? 0 : dumps[i].bytes;
	}
	// Full dumps first, then minidumps, each kind oldest first.
	for (bool full : {true, false})
	{
		for (size_t i = 0; i < dumps.size() && total > maxBytes; ++i)
		{
			if (!removed[i] && dumps[i].full == full && dumps[i].name != keep)
			{
				remove(i);
				total -= dumps[i].bytes;
			}
		}
	}
	return removals;
}

uint64_t PruneDumps(const std::string& folder, uint32_t maxFull, uint64_t maxBytes, const std::string& keep)
{
	std::vector<DumpEntry> dumps = ListDumps(folder);
	std::vector<std::string> removals = ChooseRemovals(dumps, maxFull, maxBytes, keep);
	uint64_t left = 0;
	for (const DumpEntry& dump : dumps)
	{
		bool removing = std::find(removals.begin(), removals.end(), dump.name) != removals.end();
		// A dump that cannot be removed still takes its room.
		if (!removing || (unlink((folder + "/" + dump.name).c_str()) != 0 && errno != ENOENT))
		{
			left += dump.bytes;
		}
	}
	return left;
}

std::string PrepareDumpFolder(const std::string& folder)
{
	// The folders above it as the umask has them; the dump folder itself is
	// never wider than its owner, not even for a moment.
	std::error_code error;
	std::filesystem::create_directories(std::filesystem::path(folder).parent_path(), error);
	mkdir(folder.c_str(), 0700);
	int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
	{
		return "could not open " + folder + ": " + std::strerror(errno);
	}
	// An earlier version or an operator may have made it wider.
	struct stat status{};
	if (fstat(fd, &status) == 0 && status.st_uid == getuid() && (status.st_mode & 07777) != 0700)
	{
		fchmod(fd, 0700);
	}
	close(fd);
	return {};
}
}
