/*
 * Keeps the list file up to date from a thread of its own. Record puts a change in the journal and
 * the queue under m_mutex; Run wakes, and WriteOnce merges the queue into m_bans and replaces the
 * whole file with the mutex let go. m_recorded counts requests, m_attempted and m_written follow
 * it after a write, and Flush compares them.
 */
#include "clients/BanWriter.h"

#include "clients/BanFileText.h"
#include "clients/BanFiles.h"

#include "Utils.h"
#include "console/Console.h"

#include <fmt/format.h>

namespace ky
{
namespace
{
constexpr const char* kChannel = "bans";
}

BanWriter::BanWriter(std::string path, mode_t mode, std::unique_ptr<BanJournal> journal, const std::vector<Ban>& bans,
                     uint64_t nextId)
    : m_path(std::move(path)), m_mode(mode), m_journal(std::move(journal)), m_nextId(nextId)
{
	for (const Ban& ban : bans)
	{
		m_bans.emplace(ban.id, ban);
	}
	// Started last, as from here on m_bans belongs to the thread and is used without the mutex.
	m_thread = std::thread([this] {
		SetThreadName(-1, "svBans");
		Run();
	});
}

BanWriter::~BanWriter()
{
	{
		std::lock_guard lock(m_mutex);
		m_stopping = true;
	}
	m_wake.notify_all();
	m_thread.join();
}

std::string BanWriter::Record(BanChange change, uint64_t nextId, int64_t now)
{
	std::lock_guard lock(m_mutex);
	// Journal and queue are filled under one lock, so both take changes in the same order. A
	// failed append still queues the change.
	std::string error = m_journal->Append(BanChangeLine(change));
	m_journalFailed = m_journalFailed || !error.empty();
	m_queue.push_back(std::move(change));
	m_nextId = nextId;
	m_now = std::max(m_now, now);
	++m_recorded;
	m_wake.notify_one();
	return error;
}

void BanWriter::WriteSoon()
{
	std::lock_guard lock(m_mutex);
	// Raises the count with nothing queued, which makes Run write m_bans as it stands.
	++m_recorded;
	m_wake.notify_one();
}

bool BanWriter::Flush(std::chrono::milliseconds most)
{
	std::unique_lock lock(m_mutex);
	uint64_t target = m_recorded;
	// Waits for an attempt, not a success: with 5 recorded and attempted but 4 written, Flush
	// returns false at once.
	m_done.wait_for(lock, most, [&] { return m_attempted >= target; });
	return m_written >= target;
}

std::string BanWriter::LastError()
{
	std::lock_guard lock(m_mutex);
	return m_lastError;
}

void BanWriter::Run()
{
	std::unique_lock lock(m_mutex);
	while (true)
	{
		auto due = [this] { return m_attempted != m_recorded || m_stopping; };
		bool retry = false;
		if (m_failing)
		{
			// A timeout with nothing new means a retry is due; a new change or a stop cuts the
			// wait short.
			retry = !m_wake.wait_for(lock, kRetryInterval, due);
		}
		else
		{
			m_wake.wait(lock, due);
		}
		if (!retry && m_attempted == m_recorded)
		{
			// Stopping, with nothing new to write.
			return;
		}
		Said said = WriteOnce(lock);
		if (!said.text.empty())
		{
			lock.unlock();
			(said.error ? console::PrintError<std::string> : console::Printf<std::string>)(kChannel, "%s", said.text);
			lock.lock();
		}
	}
}

BanWriter::Said BanWriter::WriteOnce(std::unique_lock<std::mutex>& lock)
{
	uint64_t upTo = m_recorded;
	std::deque<BanChange> changes = std::move(m_queue);
	m_queue.clear();
	uint64_t nextId = m_nextId;
	int64_t now = m_now;
	lock.unlock();

	for (BanChange& change : changes)
	{
		if (change.ban)
		{
			uint64_t number = change.ban->id;
			m_bans.insert_or_assign(number, std::move(*change.ban));
		}
		for (uint64_t number : change.lifted)
		{
			m_bans.erase(number);
		}
	}
	std::erase_if(m_bans, [now](const auto& entry) { return !entry.second.IsActiveAt(now); });
	std::string error = ReplaceFileDurably(m_path, BanFileText(m_bans, nextId), m_mode);

	lock.lock();
	// Counted even when the write failed: the changes are in m_bans by now, and a retry writes
	// them from there.
	m_attempted = upTo;
	Said said;
	if (error.empty())
	{
		m_written = upTo;
		// Only when no change came during the write: the journal then holds
		// nothing the file lacks. A journal left full is read over the file
		// at the next start, to no harm.
		if (m_recorded == upTo && m_journal->Clear().empty() && (m_failing || m_journalFailed))
		{
			said.text = fmt::format("The ban list {} is written again: it holds every change.\n", m_path);
		}
		m_failing = false;
		// A change that came during the write may be missing from the journal, so the mark stays
		// until a write covers it.
		m_journalFailed = m_journalFailed && m_recorded != upTo;
		m_lastError.clear();
	}
	else
	{
		if (!m_failing)
		{
			said.text = fmt::format("The ban list {} could not be written ({}). Its changes are kept in {} for the "
			                        "next start, and the write is tried again every {} s.\n",
			                        m_path, error, m_journal->Path(), kRetryInterval.count());
			said.error = true;
		}
		m_failing = true;
		m_lastError = error;
	}
	m_done.notify_all();
	return said;
}
}
