/*
 * Mirrors one store address's command records between a map in memory and the key-value store.
 * Load has to succeed first; after it Ran, DueAt and Unreported answer from the map alone. Record,
 * MarkReported and KeepDue choose entries and hand them to Put, while AfterFetch deletes. Each
 * change goes to the database as one batch, and the map follows only once that write succeeded, so
 * memory never holds a state the database refused.
 */
#include "webstore/CommandRecords.h"

#include <rocksdb/write_batch.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace ky
{
namespace
{
constexpr std::string_view kPrefix = ":webstore:cmd:";
// The layout before records named their store.
constexpr std::string_view kOldPrefix = ":webstore:ran:";

// In the order of State: ReadValue casts an index here to a State and WriteValue indexes by one.
// Changing a name makes the values already stored under it unreadable, which Load then turns into
// "reported".
constexpr std::array<std::string_view, 3> kStateNames = {"due", "ran", "reported"};

// Accepts a number only when it fills the whole text: "12" gives 12, while "", "12x" and a value
// beyond 64 bits give nothing.
std::optional<int64_t> ReadNumber(std::string_view digits)
{
	int64_t number = 0;
	auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
	if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
	{
		return std::nullopt;
	}
	return number;
}

std::string KeyOf(std::string_view address, int64_t id)
{
	return std::string(kPrefix) + std::string(address) + ":" + std::to_string(id);
}

// A record's key split into address and id.
std::optional<std::pair<std::string_view, int64_t>> ReadKey(std::string_view key)
{
	// The key has to begin with kPrefix, which is cut off unchecked. What remains, such as
	// "host:8080:7", splits into "host:8080" and 7. Both the view returned and the address in it
	// point into the caller's key.
	std::string_view rest = key.substr(kPrefix.size());
	size_t colon = rest.rfind(':');
	if (colon == std::string_view::npos)
	{
		return std::nullopt;
	}
	auto id = ReadNumber(rest.substr(colon + 1));
	if (!id)
	{
		return std::nullopt;
	}
	return std::pair(rest.substr(0, colon), *id);
}

// Reads the whole key range first, so that a failed read leaves the
// database as it was.
std::expected<std::vector<std::pair<std::string, std::string>>, std::string> ReadAll(KvpStore& store,
                                                                                    std::string_view prefix)
{
	std::vector<std::pair<std::string, std::string>> records;
	auto cursor = store.Find(std::string(prefix));
	while (auto key = cursor->Next())
	{
		std::string error;
		auto value = store.Get(*key, &error);
		if (!error.empty())
		{
			return std::unexpected("reading " + *key + ": " + error);
		}
		// A key that has no value and raised no error is passed over.
		if (value)
		{
			records.emplace_back(std::move(*key), std::move(*value));
		}
	}
	return records;
}
}

std::string CommandRecords::KeyOf(int64_t id) const
{
	return ky::KeyOf(*m_address, id);
}

std::optional<CommandRecords::Entry> CommandRecords::ReadValue(std::string_view value)
{
	size_t blank = value.find(' ');
	if (blank == std::string_view::npos)
	{
		return std::nullopt;
	}
	// "ran 1700" finds index 1 and so gives State::Ran at 1700. An unknown name or a bad time
	// makes the whole value unreadable.
	auto state = std::ranges::find(kStateNames, value.substr(0, blank));
	auto at = ReadNumber(value.substr(blank + 1));
	if (state == kStateNames.end() || !at)
	{
		return std::nullopt;
	}
	return Entry{static_cast<State>(state - kStateNames.begin()), *at};
}

std::string CommandRecords::WriteValue(const Entry& entry)
{
	return std::string(kStateNames[static_cast<size_t>(entry.state)]) + " " + std::to_string(entry.at);
}

std::expected<CommandRecords::Loaded, std::string> CommandRecords::Load(KvpStore& store, const std::string& address,
                                                                        int64_t now)
{
	// Cleared before anything can fail: without an address, Put refuses entries and AfterFetch
	// does nothing.
	m_address.reset();
	m_entries.clear();
	auto records = ReadAll(store, kPrefix);
	auto oldRecords = records ? ReadAll(store, kOldPrefix) : records;
	if (!records || !oldRecords)
	{
		return std::unexpected(records ? oldRecords.error() : records.error());
	}

	Loaded loaded;
	rocksdb::WriteBatch batch;
	std::map<int64_t, Entry> entries;
	for (const auto& [key, value] : *records)
	{
		auto read = ReadKey(key);
		if (!read)
		{
			// Not written by this code; left as it is.
			continue;
		}
		auto entry = ReadValue(value);
		if (!entry)
		{
			// Dated now, so the age test below cannot also delete the record just rewritten.
			entry = Entry{State::Reported, now};
			batch.Put(key, WriteValue(*entry));
			++loaded.unreadable;
		}
		// The loaded address's own records are taken at any age, since only AfterFetch, which
		// knows what is still listed, may drop them.
		if (read->first == address)
		{
			entries[read->second] = *entry;
		}
		else if (entry->at < now - kKeepMs)
		{
			batch.Delete(key);
			++loaded.removed;
		}
	}
	for (const auto& [key, value] : *oldRecords)
	{
		auto id = ReadNumber(std::string_view(key).substr(kOldPrefix.size()));
		if (!id)
		{
			continue;
		}
		auto known = entries.find(*id);
		// A new-layout record that already says the command ran wins and keeps its time. A missing
		// or due one gives way, because the old key proves a run: "due" for id 7 beside an old
		// "ran" becomes "ran" at now.
		if (known == entries.end() || known->second.state == State::Due)
		{
			// "ran" was the only other value the old layout wrote.
			known = entries.insert_or_assign(*id, Entry{value == "reported" ? State::Reported : State::Ran, now}).first;
		}
		// Written in the same batch that deletes the old key, so no failure can leave the id with
		// neither record.
		batch.Put(ky::KeyOf(address, *id), WriteValue(known->second));
		batch.Delete(key);
		++loaded.adopted;
	}

	std::string error;
	// What is rewritten says a command ran: as durable as a run's record.
	bool sync = loaded.adopted > 0 || loaded.unreadable > 0;
	// With removals alone the write is unsynced: a deletion that is lost is simply made again by a
	// later load.
	if (batch.Count() > 0 && !store.Write(&batch, sync, &error))
	{
		return std::unexpected(error);
	}
	m_address = address;
	m_entries = std::move(entries);
	return loaded;
}

bool CommandRecords::Ran(int64_t id) const
{
	auto found = m_entries.find(id);
	// An id without a record counts as not run.
	return found != m_entries.end() && found->second.state != State::Due;
}

std::optional<int64_t> CommandRecords::DueAt(int64_t id) const
{
	auto found = m_entries.find(id);
	if (found == m_entries.end() || found->second.state != State::Due)
	{
		return std::nullopt;
	}
	return found->second.at;
}

std::vector<int64_t> CommandRecords::Unreported() const
{
	std::vector<int64_t> ids;
	for (const auto& [id, entry] : m_entries)
	{
		if (entry.state == State::Ran)
		{
			ids.push_back(id);
		}
	}
	return ids;
}

bool CommandRecords::Put(KvpStore& store, const std::vector<std::pair<int64_t, Entry>>& entries, bool sync,
                         std::string* error)
{
	// Nothing to write succeeds even when no address is loaded.
	if (entries.empty())
	{
		return true;
	}
	if (!m_address)
	{
		*error = "no store's records are loaded";
		return false;
	}
	rocksdb::WriteBatch batch;
	for (const auto& [id, entry] : entries)
	{
		batch.Put(KeyOf(id), WriteValue(entry));
	}
	if (!store.Write(&batch, sync, error))
	{
		return false;
	}
	for (const auto& [id, entry] : entries)
	{
		m_entries[id] = entry;
	}
	return true;
}

// Replaces whatever the ids had, a due time included, without looking at the earlier state. All
// ids share one batch, so they are recorded together or not at all.
bool CommandRecords::Record(KvpStore& store, const std::vector<int64_t>& ids, int64_t now, std::string* error)
{
	std::vector<std::pair<int64_t, Entry>> entries;
	for (int64_t id : ids)
	{
		entries.emplace_back(id, Entry{State::Ran, now});
	}
	return Put(store, entries, true, error);
}

bool CommandRecords::MarkReported(KvpStore& store, const std::vector<int64_t>& ids, std::string* error)
{
	std::vector<std::pair<int64_t, Entry>> entries;
	for (int64_t id : ids)
	{
		// Only Ran moves on to Reported, so unknown, due or already reported ids cause no write.
		// The time of the run is kept, as kKeepMs counts from it.
		if (auto found = m_entries.find(id); found != m_entries.end() && found->second.state == State::Ran)
		{
			entries.emplace_back(id, Entry{State::Reported, found->second.at});
		}
	}
	// Unsynced: a lost mark only means the report is sent once more.
	return Put(store, entries, false, error);
}

bool CommandRecords::KeepDue(KvpStore& store, const std::vector<std::pair<int64_t, int64_t>>& dueAt,
                             std::string* error)
{
	std::vector<std::pair<int64_t, Entry>> entries;
	for (const auto& [id, at] : dueAt)
	{
		// An id that ran is never set back to due. With 10000 recorded, 10999 leaves the record
		// alone and 11000 replaces it. The comparison is with the recorded time, so small shifts
		// in one direction are written once they add up to a second.
		auto found = m_entries.find(id);
		if (found == m_entries.end() ||
		    (found->second.state == State::Due && std::abs(found->second.at - at) >= kShortestKeptDelayMs))
		{
			entries.emplace_back(id, Entry{State::Due, at});
		}
	}
	return Put(store, entries, false, error);
}

bool CommandRecords::AfterFetch(KvpStore& store, const std::set<int64_t>& listed, int64_t now, std::string* error)
{
	if (!m_address)
	{
		return true;
	}
	rocksdb::WriteBatch batch;
	std::vector<int64_t> gone;
	for (const auto& [id, entry] : m_entries)
	{
		// A due record goes at any age once unlisted; one that ran must also be past kKeepMs, even
		// if its report was never accepted.
		bool goesWhenUnlisted = entry.state == State::Due || entry.at < now - kKeepMs;
		if (goesWhenUnlisted && !listed.contains(id))
		{
			batch.Delete(KeyOf(id));
			gone.push_back(id);
		}
	}
	if (gone.empty())
	{
		return true;
	}
	// Unsynced, since a lost deletion only brings the record back at the next load, and a later
	// fetch can remove it again.
	if (!store.Write(&batch, false, error))
	{
		return false;
	}
	// Erased only now: the loop above was still walking the map, and a failed write must leave it
	// whole.
	for (int64_t id : gone)
	{
		m_entries.erase(id);
	}
	return true;
}
}
