#pragma once

// `backup FOLDER`: a copy of the server's state that a server starts from
// again, taken while it runs: the stored values (`db/`, a RocksDB checkpoint
// holding every value written before the command, as the store was at one
// moment) and the ban list (`bans.json`, as the list stood then). FOLDER is
// relative to the server's folder and must be missing or empty.
//
// The checkpoint is made on svMain under the store's lock, beside the store,
// where its files are links to the store's own: the natives wait for no
// copy. The backup's thread then moves or copies it, and writes the bans,
// into "<FOLDER>.part-<pid>", renamed to FOLDER once all of it is on the
// disk: a folder by that name is always a whole backup, whatever stops the
// server meanwhile.
//
// Threads: the command runs on svMain; the copy runs on m_worker, which this
// object owns. One backup is written at a time: m_busy says one is.

#include "OwnedThread.h"

#include "console/ConsoleCommand.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace ky
{
class ServerInstanceBase;

class StateBackup
{
public:
	explicit StateBackup(ServerInstanceBase* instance);
	~StateBackup();

private:
	void Start(const std::string& folder);

	ServerInstanceBase* m_instance;
	std::unique_ptr<ConsoleCommand> m_command;
	std::atomic<bool> m_busy{false};
	uint64_t m_taken = 0;
	OwnedThread m_worker;
};
}
