#pragma once

// The webstore's record of its commands in the server's key-value store:
// which ran, so that none runs twice, and when the delayed ones fall due,
// so that a delay runs out across restarts. One key per command:
//
//   ":webstore:cmd:" ADDRESS ":" ID   ->   STATE " " TIME
//
// ADDRESS is the store's address as used (sv_webstoreUrl without a
// trailing '/') and ID the store's id in decimal: ids are the store's own,
// so a server that moves to another store runs that store's id 7 after
// the old store's id 7 ran. An id holds no ':', so the last ':' splits a
// key whatever the address holds. Every key begins with ':' and so lies
// outside every resource's keys ("<resource>:<key>", no resource's name
// being empty).
//
// TIME is milliseconds since 1970 on the system clock, which goes on
// across restarts where msec() starts again. STATE is one of:
//   "due"       fetched and not run yet; falls due at TIME. Written without
//               sync, for due times a second or more ahead: one lost only
//               lets that delay start over. Removed once a fetch no longer
//               lists the command (a refund).
//   "ran"       ran at TIME; the store has not accepted the report of it.
//               Written with sync before the command runs, so that a kill
//               between the two never lets it run again.
//   "reported"  ran at TIME, and the store accepted the report.
//
// At most once, ever: a command that ran never runs again for that store
// while its record is kept, whatever the store lists meanwhile (a store
// behind a lagging cache or replica may list it again at any time). A
// record goes once it ran more than kKeepMs (400 days) ago, longer than
// the longest delay a store may ask (a year), and the latest fetch did not
// list it; so the records take the room of 400 days of sales, not of the
// server's whole life, each under a hundred bytes beside its address.
// Records of an address the server no longer uses are left for a return
// to it, and removed by a later load once their TIME is that old.
//
// Earlier versions wrote ":webstore:ran:" ID -> "ran" or "reported", which
// names no store: a load gives those to the address it loads, as run at
// that moment (so kept 400 days from then), and removes the old keys in
// the same synced write. A value that cannot be read is taken as
// "reported" at the load and written so: a command held back, which the
// load's count lets the operator see, is better than one run twice.
//
// Threads: svMain, through the key-value service's lock (WithStore).

#include "scripting/KvpStore.h"

#include "KyExport.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ky
{
class KY_EXPORT CommandRecords
{
public:
	static constexpr int64_t kKeepMs = int64_t(400) * 24 * 3600 * 1000;
	// Due times closer than this are not worth a write.
	static constexpr int64_t kShortestKeptDelayMs = 1000;

	struct Loaded
	{
		// Records of the old layout now the address's.
		size_t adopted = 0;
		// Values that could not be read, now "reported".
		size_t unreadable = 0;
		// Records of other addresses removed as old.
		size_t removed = 0;
	};

	// Loads the address's records in place of those loaded before, after
	// giving it the records of the old layout and removing those of other
	// addresses that are old enough; `now` is the system clock's. On a
	// failed read or write, nothing is loaded and nothing changed.
	std::expected<Loaded, std::string> Load(KvpStore& store, const std::string& address, int64_t now);

	// The address loaded last; nothing before a load or after a failed one.
	const std::optional<std::string>& Address() const { return m_address; }

	// Whether the id ran (reported or not).
	bool Ran(int64_t id) const;
	// The recorded due time of an id that has not run.
	std::optional<int64_t> DueAt(int64_t id) const;
	std::vector<int64_t> Unreported() const;

	// Records the ids as run at `now`, synced; false, with the reason and
	// nothing recorded, when the write fails.
	bool Record(KvpStore& store, const std::vector<int64_t>& ids, int64_t now, std::string* error);

	// The store accepted the report of the ids.
	bool MarkReported(KvpStore& store, const std::vector<int64_t>& ids, std::string* error);

	// The due times (id, system clock) of fetched commands that have not
	// run: written where the record has none or another one.
	bool KeepDue(KvpStore& store, const std::vector<std::pair<int64_t, int64_t>>& dueAt, std::string* error);

	// A fetch at `now` listed these ids: the due records it left out go, and
	// so do records of commands that ran more than kKeepMs ago and that it
	// left out.
	bool AfterFetch(KvpStore& store, const std::set<int64_t>& listed, int64_t now, std::string* error);

private:
	enum class State
	{
		Due,
		Ran,
		Reported,
	};

	struct Entry
	{
		State state = State::Ran;
		int64_t at = 0;
	};

	static std::optional<Entry> ReadValue(std::string_view value);
	static std::string WriteValue(const Entry& entry);
	std::string KeyOf(int64_t id) const;
	// Writes the entries, and keeps them once written.
	bool Put(KvpStore& store, const std::vector<std::pair<int64_t, Entry>>& entries, bool sync, std::string* error);

	std::optional<std::string> m_address;
	std::map<int64_t, Entry> m_entries;
};
}
