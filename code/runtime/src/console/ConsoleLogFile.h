#pragma once

// The file the console's lines are appended to, without colours, when the
// operator names one. Log rotation moves the file away (and makes a new
// one) or copies it and truncates it in place: the file is opened for
// appending, so after a truncation the next line goes to its new end rather
// than to the old offset, which would leave a run of NUL bytes before it;
// and before each write the path is looked at again, and reopened when it
// no longer names the file being written (moved, removed, replaced).
//
// Owned by the print system, which calls it only under its writer lock.

#include <string>
#include <string_view>

#include <sys/types.h>

namespace console::internal
{
class ConsoleLogFile
{
public:
	ConsoleLogFile() = default;
	~ConsoleLogFile();

	ConsoleLogFile(const ConsoleLogFile&) = delete;
	ConsoleLogFile& operator=(const ConsoleLogFile&) = delete;

	// Opens the file (made when missing) and writes to it from then on;
	// the empty path closes it. The error text says why a file could not
	// be opened (the previous one is kept then); empty on success.
	std::string Open(const std::string& path);

	bool IsOpen() const { return m_fd >= 0; }

	void Write(std::string_view text);

	struct Opened;

private:
	void ReopenIfReplaced();
	void Take(const Opened& opened);
	void Close();

	std::string m_path;
	int m_fd = -1;
	dev_t m_device = 0;
	ino_t m_inode = 0;
};

// The text without its terminal colour sequences.
std::string WithoutColours(std::string_view text);
}
