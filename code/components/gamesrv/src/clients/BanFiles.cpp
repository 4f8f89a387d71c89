#include "clients/BanFiles.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ky
{
namespace
{
// The most copies kept aside of one file; past that the operator has
// plenty to look at, and the list is left unwritten rather than a copy
// lost.
constexpr int kMostAsideCopies = 1000;

std::string Failure(const std::string& what, const std::string& path, int error = errno)
{
	return fmt::format("could not {} {}: {}", what, path, std::strerror(error));
}

// Empty, or what failed.
std::string WriteAll(int fd, std::string_view text, const std::string& path)
{
	while (!text.empty())
	{
		ssize_t wrote = ::write(fd, text.data(), text.size());
		if (wrote < 0 && errno == EINTR)
		{
			continue;
		}
		if (wrote <= 0)
		{
			return Failure("write", path, wrote < 0 ? errno : ENOSPC);
		}
		text.remove_prefix(static_cast<size_t>(wrote));
	}
	return {};
}

// Writes, flushes and closes the new file; empty, or what failed.
std::string FillAndClose(int fd, std::string_view text, mode_t mode, const std::string& path)
{
	std::string error = WriteAll(fd, text, path);
	if (error.empty() && ::fchmod(fd, mode) != 0)
	{
		error = Failure("set the permissions of", path);
	}
	if (error.empty() && ::fsync(fd) != 0)
	{
		error = Failure("flush", path);
	}
	if (::close(fd) != 0 && error.empty())
	{
		error = Failure("close", path);
	}
	return error;
}
}

FileContents ReadWholeFile(const std::string& path)
{
	FileContents contents;
	// Not blocking: a pipe put in the file's place must not hold the
	// server up at start.
	int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
	{
		int openError = errno;
		struct stat link = {};
		// A link to a file that is not there (on a disk not mounted yet)
		// is no empty list.
		bool dangling = openError == ENOENT && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
		if (openError == ENOENT && !dangling)
		{
			contents.outcome = FileContents::Outcome::Missing;
			return contents;
		}
		contents.outcome = FileContents::Outcome::Failed;
		contents.error = dangling ? "it is a link to a file that is not there" : std::strerror(openError);
		return contents;
	}
	contents.outcome = FileContents::Outcome::Failed;
	struct stat status = {};
	if (::fstat(fd, &status) != 0)
	{
		contents.error = std::strerror(errno);
	}
	else if (!S_ISREG(status.st_mode))
	{
		contents.error = "it is not a regular file";
	}
	else
	{
		contents.mode = status.st_mode & 07777;
		char chunk[65536];
		while (true)
		{
			ssize_t got = ::read(fd, chunk, sizeof(chunk));
			if (got < 0 && errno == EINTR)
			{
				continue;
			}
			if (got < 0)
			{
				contents.error = std::strerror(errno);
				break;
			}
			if (got == 0)
			{
				contents.outcome = FileContents::Outcome::Read;
				break;
			}
			contents.text.append(chunk, static_cast<size_t>(got));
		}
	}
	::close(fd);
	if (contents.outcome != FileContents::Outcome::Read)
	{
		contents.text.clear();
	}
	return contents;
}

std::string SyncFolderOf(const std::string& path)
{
	std::string folder = std::filesystem::path(path).parent_path().string();
	if (folder.empty())
	{
		folder = ".";
	}
	int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
	if (fd < 0)
	{
		return Failure("open the folder", folder);
	}
	std::string error = ::fsync(fd) == 0 ? std::string() : Failure("flush the folder", folder);
	::close(fd);
	return error;
}

std::string ReplaceFileDurably(const std::string& path, std::string_view text, mode_t mode)
{
	std::string temporary = path + ".new";
	int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (fd < 0)
	{
		return Failure("make", temporary);
	}
	std::string error = FillAndClose(fd, text, mode, temporary);
	if (error.empty())
	{
		error = SyncFolderOf(path);
	}
	if (error.empty() && ::rename(temporary.c_str(), path.c_str()) != 0)
	{
		error = Failure("replace " + path + " with", temporary);
	}
	if (!error.empty())
	{
		::unlink(temporary.c_str());
		return error;
	}
	return SyncFolderOf(path);
}

std::optional<std::string> KeepFileAside(const std::string& path, std::string_view text, mode_t mode,
                                         std::string* error)
{
	for (int copy = 1; copy <= kMostAsideCopies; ++copy)
	{
		std::string aside = path + ".unreadable" + (copy == 1 ? std::string() : "." + std::to_string(copy));
		// Made only when no file has the name, so no copy replaces another.
		int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
		if (fd < 0 && errno == EEXIST)
		{
			continue;
		}
		if (fd < 0)
		{
			*error = Failure("make", aside);
			return std::nullopt;
		}
		*error = FillAndClose(fd, text, mode, aside);
		if (error->empty())
		{
			*error = SyncFolderOf(aside);
		}
		if (!error->empty())
		{
			::unlink(aside.c_str());
			return std::nullopt;
		}
		return aside;
	}
	*error = fmt::format("{} copies of {} are kept aside already", kMostAsideCopies, path);
	return std::nullopt;
}
}
