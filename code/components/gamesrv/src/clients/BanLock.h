#pragma once

// The claim one server has on a ban list: a lock on "<list>.lock", taken as
// the key-value store takes its own (a write lock on the whole file, given
// back by the system when the process ends however it ends), so that two
// servers started in one folder do not number bans alike and write over
// each other's file. The holder writes its process id into the file for the
// next one to name.
//
// The lock belongs to the open file itself, not to the process, so a second
// list in the same process is refused as well.

#include "KyExport.h"

#include <memory>
#include <string>

namespace ky
{
class KY_EXPORT BanLock
{
public:
	// Null when another holds it or it cannot be taken; the problem says
	// which.
	static std::unique_ptr<BanLock> Take(const std::string& path, std::string* problem);
	~BanLock();

	BanLock(const BanLock&) = delete;
	BanLock& operator=(const BanLock&) = delete;

private:
	explicit BanLock(int fd) : m_fd(fd) {}

	int m_fd;
};
}
