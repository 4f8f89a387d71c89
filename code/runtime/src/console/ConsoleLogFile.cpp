/*
 * Appends console text to a file through a raw descriptor and follows the path when the file there
 * changes. Open and ReopenIfReplaced both get a descriptor from OpenForAppending and hand it to
 * Take, which closes the old one only then, so a failed open leaves the current file in use. Take
 * also records the device and inode that the check before each write compares with the path.
 */
#include "ConsoleLogFile.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace console::internal
{
struct ConsoleLogFile::Opened
{
	int fd = -1;
	struct stat identity{};
	int error = 0;
};

namespace
{
ConsoleLogFile::Opened OpenForAppending(const std::string& path)
{
	ConsoleLogFile::Opened opened;
	opened.fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
	if (opened.fd < 0)
	{
		opened.error = errno;
		return opened;
	}
	// Asked of the descriptor, not the path, so the identity is that of the opened file even if
	// the path is renamed in between.
	if (fstat(opened.fd, &opened.identity) != 0)
	{
		// Saved before close, which may overwrite errno.
		opened.error = errno;
		close(opened.fd);
		opened.fd = -1;
	}
	return opened;
}
}

ConsoleLogFile::~ConsoleLogFile()
{
	Close();
}

std::string ConsoleLogFile::Open(const std::string& path)
{
	if (path.empty())
	{
		Close();
		m_path.clear();
		return {};
	}
	Opened opened = OpenForAppending(path);
	if (opened.fd < 0)
	{
		return std::strerror(opened.error);
	}
	Take(opened);
	m_path = path;
	return {};
}

void ConsoleLogFile::Write(std::string_view text)
{
	if (m_fd < 0)
	{
		return;
	}
	ReopenIfReplaced();
	while (!text.empty())
	{
		ssize_t written = write(m_fd, text.data(), text.size());
		if (written < 0 && errno == EINTR)
		{
			continue;
		}
		if (written <= 0)
		{
			// A full disk loses lines, not the console.
			return;
		}
		// write may take only part of the text; the loop goes on with the rest.
		text.remove_prefix(static_cast<size_t>(written));
	}
}

void ConsoleLogFile::ReopenIfReplaced()
{
	struct stat now{};
	if (stat(m_path.c_str(), &now) == 0 && now.st_dev == m_device && now.st_ino == m_inode)
	{
		return;
	}
	// Moved or removed: a new file at the path. When even that cannot be
	// made (its folder went), the lines go on to the old file.
	Opened opened = OpenForAppending(m_path);
	if (opened.fd >= 0)
	{
		Take(opened);
	}
}

void ConsoleLogFile::Take(const Opened& opened)
{
	Close();
	m_fd = opened.fd;
	m_device = opened.identity.st_dev;
	m_inode = opened.identity.st_ino;
}

void ConsoleLogFile::Close()
{
	if (m_fd >= 0)
	{
		close(m_fd);
		m_fd = -1;
	}
}

std::string WithoutColours(std::string_view text)
{
	std::string plain;
	plain.reserve(text.size());
	for (size_t i = 0; i < text.size(); ++i)
	{
		// Only complete sequences ending in 'm' are dropped: "\033[31mred" becomes "red", while
		// "\033[2J" stays whole.
		if (text[i] == '\033' && i + 1 < text.size() && text[i + 1] == '[')
		{
			size_t end = text.find_first_not_of("0123456789;", i + 2);
			if (end != std::string_view::npos && text[end] == 'm')
			{
				i = end;
				continue;
			}
		}
		plain += text[i];
	}
	return plain;
}
}
