#pragma once

// The thread that writes a ban list's file, so that no change waits on the
// main loop for a whole file (27 MB for 100,000 bans) to reach the disk.
//
// Record puts each change in the journal at once (BanJournal.h) and queues
// it; the thread keeps a copy of the list of its own, takes in what is
// queued, writes the file whole (BanFiles.h) and empties the journal when
// nothing came meanwhile. A write that fails is tried again every few
// seconds and said on the console once, until one succeeds.
//
// Threads: the writer owns its thread ("svBans"), started when it is made
// and joined when it is destroyed. m_mutex guards the queue, the counts and the
// journal's appends and emptying; the copy of the list is the thread's
// alone.

#include "clients/Ban.h"
#include "clients/BanJournal.h"

#include "KyExport.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace ky
{
class KY_EXPORT BanWriter
{
public:
	static constexpr std::chrono::seconds kRetryInterval{5};

	BanWriter(std::string path, mode_t mode, std::unique_ptr<BanJournal> journal, const std::vector<Ban>& bans,
	          uint64_t nextId);
	// Writes what is queued, then ends the thread.
	~BanWriter();

	BanWriter(const BanWriter&) = delete;
	BanWriter& operator=(const BanWriter&) = delete;

	// Any thread. `now` is the time the change was made, which says which
	// bans have ended when the file is written. Empty, or why the change
	// could not be put in the journal (it is written with the file all the
	// same).
	std::string Record(BanChange change, uint64_t nextId, int64_t now);
	// Writes the file again though nothing changed (it held what was
	// refused, or the journal held changes).
	void WriteSoon();

	// Waits until every change recorded so far has been written, or its
	// write has failed, for at most `most`; true when all of it is written.
	bool Flush(std::chrono::milliseconds most);

	// Why the last write failed; empty once one succeeds.
	std::string LastError();

private:
	// What a write has to say on the console, if anything.
	struct Said
	{
		std::string text;
		bool error = false;
	};

	void Run();
	// With the lock held on entry and on return; it is let go while the
	// file is written.
	Said WriteOnce(std::unique_lock<std::mutex>& lock);

	const std::string m_path;
	const mode_t m_mode;

	std::mutex m_mutex;
	std::condition_variable m_wake;
	std::condition_variable m_done;
	std::unique_ptr<BanJournal> m_journal;
	std::deque<BanChange> m_queue;
	uint64_t m_nextId;
	int64_t m_now = 0;
	// Requests recorded, taken in by a write that ended (well or not), and
	// written.
	uint64_t m_recorded = 0;
	uint64_t m_attempted = 0;
	uint64_t m_written = 0;
	bool m_failing = false;
	bool m_journalFailed = false;
	bool m_stopping = false;
	std::string m_lastError;

	// The thread's own.
	std::map<uint64_t, Ban> m_bans;

	std::thread m_thread;
};
}
