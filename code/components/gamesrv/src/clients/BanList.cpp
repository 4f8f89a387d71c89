/*
 * Keeps the bans in memory, answers lookups from them and hands changes to a BanWriter for the
 * disk. Load merges the list file with its journal, works out the next free number and makes the
 * writer only if nothing stands in the way; otherwise m_notWritten holds the reason and later
 * changes stay in memory. Add and the two removals change m_bans and m_index together through
 * Insert and Erase, then pass the change to Record. Lookups filter by the time the caller gives,
 * since expired bans are not taken out of m_bans here.
 */
#include "clients/BanList.h"

#include "clients/BanFileReader.h"
#include "clients/BanFiles.h"
#include "clients/BanJournal.h"
#include "clients/BanLock.h"
#include "clients/BanNumbers.h"
#include "clients/BanWriter.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include <pwd.h>
#include <unistd.h>

namespace ky
{
namespace
{
// A hostile file may hold a million bad entries; the operator needs the
// first few and the count.
constexpr size_t kMostLinesSaid = 20;

// With 25 items this gives 20 lines and then "5 more like these"; with exactly 20 there is no
// closing line.
void Say(std::vector<std::string>& out, const std::string& file, const std::vector<std::string>& items)
{
	for (size_t i = 0; i < items.size() && i < kMostLinesSaid; ++i)
	{
		out.push_back(fmt::format("{}: {}.", file, items[i]));
	}
	if (items.size() > kMostLinesSaid)
	{
		out.push_back(fmt::format("{}: {} more like these.", file, items.size() - kMostLinesSaid));
	}
}

std::string UserName()
{
	passwd entry{};
	passwd* found = nullptr;
	char buffer[1024];
	// The effective user is asked for, as file access is checked against that one. An id with no
	// entry is no error but leaves found null, so both are tested.
	if (getpwuid_r(geteuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found)
	{
		return found->pw_name;
	}
	return fmt::format("user {}", geteuid());
}

// The file a link names, so the list is written where the operator keeps
// it rather than over the link.
std::string Resolved(const std::string& path)
{
	std::error_code error;
	if (!std::filesystem::is_symlink(path, error))
	{
		return path;
	}
	auto target = std::filesystem::canonical(path, error);
	return error ? path : target.string();
}
}

BanList::BanList(std::string path) : m_path(std::move(path)) {}

// Defined here because the header only declares BanLock and BanWriter, and unique_ptr needs the
// whole type to delete one.
BanList::~BanList() = default;

BanList::Report BanList::Load()
{
	std::lock_guard lock(m_mutex);
	Report report;
	// The lock, the journal and the copies take their names from the resolved path, so servers
	// that reach one list through different links meet at the same lock.
	m_path = Resolved(m_path);
	const std::string lockPath = m_path + ".lock";
	const std::string journalPath = m_path + ".journal";

	std::string lockProblem;
	// Taken before the file is read, so that no other holder of the lock can write the list
	// between this server's reading and its first write. Without it loading goes on, but
	// m_notWritten keeps the writer from being made.
	m_lock = BanLock::Take(lockPath, &lockProblem);
	if (!m_lock)
	{
		m_notWritten = lockProblem;
		report.errors.push_back(fmt::format("The ban list {}: {}. This server refuses the players the list bans but "
		                                    "writes nothing to it: what is banned or lifted here holds until the "
		                                    "server stops.",
		                                    m_path, lockProblem));
	}

	FileContents file = ReadWholeFile(m_path);
	if (file.outcome == FileContents::Outcome::Failed)
	{
		m_notWritten = fmt::format("it could not be read at start ({})", file.error);
		report.errors.push_back(fmt::format("Could not read the ban list {}: {}. It is left as it is and refuses no "
		                                    "one here; what is banned or lifted here holds until the server stops. "
		                                    "Mend it (the server runs as {}) and restart.",
		                                    m_path, file.error, UserName()));
		// Numbered above the copies and the journal, which may still be read.
		m_nextId = HighestBanNumberBeside(m_path, lockPath) + 1;
		return report;
	}
	BanFileReading reading = ReadBanFile(file.text);
	Say(report.errors, m_path, reading.errors);
	Say(report.warnings, m_path, reading.warnings);

	FileContents journalFile = ReadWholeFile(journalPath);
	BanJournalReading journal;
	if (journalFile.outcome == FileContents::Outcome::Failed)
	{
		if (m_notWritten.empty())
		{
			m_notWritten = fmt::format("its journal {} could not be read ({})", journalPath, journalFile.error);
		}
		report.errors.push_back(fmt::format("Could not read {}, the changes last made to the ban list: {}. It is "
		                                    "left as it is; what is banned or lifted here holds until the server "
		                                    "stops.",
		                                    journalPath, journalFile.error));
	}
	else
	{
		journal = ReadBanJournal(journalFile.text);
		Say(report.errors, journalPath, journal.errors);
		Say(report.warnings, journalPath, journal.warnings);
	}

	for (Ban& ban : reading.bans)
	{
		Insert(std::move(ban));
	}
	// Replayed after the file's own bans. The journal may still hold changes the file already has:
	// a ban 5 found in both stays as the file has it, and lifting a number that is not there does
	// nothing in Erase.
	for (BanChange& change : journal.changes)
	{
		if (change.ban && !m_bans.contains(change.ban->id))
		{
			Insert(std::move(*change.ban));
		}
		for (uint64_t number : change.lifted)
		{
			Erase(number);
		}
	}

	// A lift names a number that was given, though no file may hold its
	// ban any more.
	uint64_t highest = HighestBanNumberBeside(m_path, lockPath);
	for (const BanChange& change : journal.changes)
	{
		for (uint64_t number : change.lifted)
		{
			highest = std::max(highest, number);
		}
	}
	for (const auto& [number, ban] : m_bans)
	{
		highest = std::max(highest, number);
	}
	// A file that says 8 beside a copy holding 9 gives 10; one that says 8 with 4 as the highest
	// stays at 8, so the number of a ban long gone is not used again.
	m_nextId = std::max(reading.nextId.value_or(1), highest + 1);

	// What was refused or put right stays in a copy before the file (or
	// the journal) is written over.
	struct Kept
	{
		const std::string& path;
		const FileContents& contents;
		bool whole;
	};
	for (const Kept& kept : {Kept{m_path, file, reading.Whole()}, Kept{journalPath, journalFile, journal.Whole()}})
	{
		// A failure for the list sets m_notWritten, so the journal's turn is then skipped: neither
		// will be written over.
		if (kept.whole || !m_notWritten.empty())
		{
			continue;
		}
		std::string error;
		if (auto aside = KeepFileAside(kept.path, kept.contents.text, kept.contents.mode, &error))
		{
			report.notes.push_back(
			    fmt::format("{} is kept as it was as {}; the ban list holds {} bans now.", kept.path, *aside,
			                m_bans.size()));
			continue;
		}
		m_notWritten = fmt::format("{} could not be kept aside ({})", kept.path, error);
		report.errors.push_back(fmt::format("{} could not be kept aside ({}), so it is not written over: what is "
		                                    "banned or lifted here holds until the server stops.",
		                                    kept.path, error));
	}

	if (m_notWritten.empty())
	{
		std::string error;
		auto appender = BanJournal::Open(journalPath, file.mode, &error);
		if (!appender)
		{
			m_notWritten = error;
			report.errors.push_back(fmt::format("The ban list {} is not written: {}. What is banned or lifted here "
			                                    "holds until the server stops.",
			                                    m_path, error));
			return report;
		}
		std::vector<Ban> bans;
		bans.reserve(m_bans.size());
		for (const auto& [number, ban] : m_bans)
		{
			bans.push_back(ban);
		}
		m_writer = std::make_unique<BanWriter>(m_path, file.mode, std::move(appender), bans, m_nextId);
		// The file differs from memory when entries were refused or the journal changed it, so it
		// is written without waiting for a new ban.
		if (!reading.Whole() || !journal.changes.empty() || !journal.Whole())
		{
			m_writer->WriteSoon();
		}
	}
	return report;
}

void BanList::Insert(Ban ban)
{
	// The index reads the identifiers before ban is moved from; afterwards they may be gone.
	m_index.Add(ban.id, ban.identifiers);
	uint64_t number = ban.id;
	m_bans.insert_or_assign(number, std::move(ban));
}

void BanList::Erase(uint64_t number)
{
	auto found = m_bans.find(number);
	if (found != m_bans.end())
	{
		// The index goes first, as the identifiers it needs live in the entry about to be erased.
		m_index.Remove(number, found->second.identifiers);
		m_bans.erase(found);
	}
}

// Passes m_nextId on as it stands, so Add must raise it before calling. An empty why from the
// writer means the journal took the change.
BanList::Saving BanList::Record(const BanChange& change, int64_t now, std::string* why)
{
	if (!m_writer)
	{
		*why = m_notWritten;
		return Saving::Never;
	}
	*why = m_writer->Record(change, m_nextId, now);
	return why->empty() ? Saving::Saved : Saving::Late;
}

BanList::Added BanList::Add(Ban ban)
{
	std::lock_guard lock(m_mutex);
	Added added;
	if (m_nextId > kMostBanNumber)
	{
		added.why = fmt::format("no ban number is left: the folder of {} holds #{}", m_path, kMostBanNumber);
		return added;
	}
	ban.id = m_nextId++;
	Insert(ban);
	added.saving = Record(BanChange{ban, {}}, ban.since, &added.why);
	added.ban = std::move(ban);
	return added;
}

template<typename Numbers>
BanList::Lifted BanList::RemoveNumbers(const Numbers& numbers, int64_t now)
{
	Lifted lifted;
	// Numbers are gathered before anything is erased, because Erase changes the index they may
	// come from. A number listed twice is taken once, as m_bans.at would throw the second time:
	// {7, 3, 7} becomes {3, 7} if both are active. Unknown or expired numbers are passed over, and
	// with none left nothing is recorded.
	std::vector<uint64_t> taken;
	for (uint64_t number : numbers)
	{
		auto found = m_bans.find(number);
		if (found != m_bans.end() && found->second.IsActiveAt(now) &&
		    std::find(taken.begin(), taken.end(), number) == taken.end())
		{
			taken.push_back(number);
		}
	}
	std::sort(taken.begin(), taken.end());
	for (uint64_t number : taken)
	{
		lifted.bans.push_back(m_bans.at(number));
		Erase(number);
	}
	if (!taken.empty())
	{
		lifted.saving = Record(BanChange{std::nullopt, taken}, now, &lifted.why);
	}
	return lifted;
}

BanList::Lifted BanList::RemoveNumbered(uint64_t id, int64_t now)
{
	std::lock_guard lock(m_mutex);
	return RemoveNumbers(std::vector<uint64_t>{id}, now);
}

BanList::Lifted BanList::RemoveHolding(const std::string& identifier, int64_t now)
{
	std::lock_guard lock(m_mutex);
	return RemoveNumbers(m_index.Holding(identifier), now);
}

std::optional<Ban> BanList::FindFor(const std::vector<std::string>& identifiers, int64_t now)
{
	std::lock_guard lock(m_mutex);
	const Ban* first = nullptr;
	for (uint64_t number : m_index.Covering(identifiers))
	{
		auto found = m_bans.find(number);
		if (found != m_bans.end() && found->second.IsActiveAt(now) && (!first || number < first->id))
		{
			first = &found->second;
		}
	}
	// first points into m_bans and is good only under the lock, so the caller gets a copy.
	return first ? std::optional(*first) : std::nullopt;
}

std::vector<Ban> BanList::Active(int64_t now)
{
	std::lock_guard lock(m_mutex);
	std::vector<Ban> active;
	for (const auto& [number, ban] : m_bans)
	{
		if (ban.IsActiveAt(now))
		{
			active.push_back(ban);
		}
	}
	std::sort(active.begin(), active.end(), [](const Ban& a, const Ban& b) { return a.id < b.id; });
	return active;
}

BanList::Snapshot BanList::TakeSnapshot(int64_t now)
{
	std::lock_guard lock(m_mutex);
	Snapshot snapshot;
	snapshot.nextId = m_nextId;
	for (const auto& [number, ban] : m_bans)
	{
		if (ban.IsActiveAt(now))
		{
			snapshot.bans.emplace(number, ban);
		}
	}
	return snapshot;
}

std::string BanList::NotWritten()
{
	std::lock_guard lock(m_mutex);
	return m_notWritten;
}

std::string BanList::WriteError()
{
	std::lock_guard lock(m_mutex);
	return m_writer ? m_writer->LastError() : std::string();
}

bool BanList::Flush(std::chrono::milliseconds most)
{
	BanWriter* writer = nullptr;
	{
		std::lock_guard lock(m_mutex);
		// The pointer is fetched under m_mutex but the wait is done without it, so joining players
		// can be looked up during a slow write. With no writer the answer is true at once.
		writer = m_writer.get();
	}
	return !writer || writer->Flush(most);
}
}
