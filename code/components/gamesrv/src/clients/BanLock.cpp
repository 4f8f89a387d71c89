#include "clients/BanLock.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <unistd.h>

namespace ky
{
namespace
{
// The holder's process id as it wrote it, when it did.
std::string HolderOf(int fd)
{
	char text[32] = {};
	ssize_t got = ::pread(fd, text, sizeof(text) - 1, 0);
	std::string_view holder(text, got > 0 ? static_cast<size_t>(got) : 0);
	while (!holder.empty() && (holder.back() == '\n' || holder.back() == ' '))
	{
		holder.remove_suffix(1);
	}
	bool digits = !holder.empty() && holder.find_first_not_of("0123456789") == std::string_view::npos;
	return digits ? fmt::format(" (process {})", holder) : std::string();
}
}

std::unique_ptr<BanLock> BanLock::Take(const std::string& path, std::string* problem)
{
	int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0)
	{
		*problem = fmt::format("its lock {} could not be made: {}", path, std::strerror(errno));
		return nullptr;
	}
	struct flock whole = {};
	whole.l_type = F_WRLCK;
	whole.l_whence = SEEK_SET;
	if (::fcntl(fd, F_OFD_SETLK, &whole) != 0)
	{
		int error = errno;
		*problem = error == EAGAIN || error == EACCES
		               ? fmt::format("another server{} holds its lock {}", HolderOf(fd), path)
		               : fmt::format("its lock {} could not be taken: {}", path, std::strerror(error));
		::close(fd);
		return nullptr;
	}
	// The lock holds all the same when the id cannot be written: only the
	// next server's message goes without it.
	std::string pid = fmt::format("{}\n", ::getpid());
	if (::ftruncate(fd, 0) == 0)
	{
		(void)!::pwrite(fd, pid.data(), pid.size(), 0);
	}
	return std::unique_ptr<BanLock>(new BanLock(fd));
}

BanLock::~BanLock()
{
	::close(m_fd);
}
}
