#pragma once

// Which webstore commands this server has run, kept in the server's
// key-value store under ":webstore:ran:<id>" (outside every resource's
// keys) so that no command runs twice, also when the process dies between
// running one and the store accepting the report of it.
//
// A command is recorded, durably, before it runs; the record says "ran"
// until the store accepts the report and "reported" after. A reported id
// stays until a fetch sent after the acceptance no longer lists it: a
// store that lists a command for a while after accepting its report does
// not get it run again.
//
// Threads: svMain, through the key-value service's lock (WithStore).

#include "scripting/KvpStore.h"

#include "KyExport.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace ky
{
class KY_EXPORT RanCommands
{
public:
	// Takes in what earlier runs left; what is there already is kept.
	void Load(KvpStore& store);

	// Records the ids as run, synced; false, with the reason and nothing
	// recorded, when the write fails.
	bool Record(KvpStore& store, const std::vector<int64_t>& ids, std::string* error);

	// The store accepted the report of the ids; `fetchesSent` is how many
	// fetches had been sent by then.
	bool MarkReported(KvpStore& store, const std::vector<int64_t>& ids, uint64_t fetchesSent, std::string* error);

	// Fetch number `fetch` answered without these reported ids: they go.
	bool ForgetUnlisted(KvpStore& store, const std::set<int64_t>& listed, uint64_t fetch, std::string* error);

	bool Contains(int64_t id) const { return m_records.contains(id); }
	std::vector<int64_t> Unreported() const;

private:
	struct Entry
	{
		bool reported = false;
		// Fetches sent before the report was accepted (0 for one that an
		// earlier run accepted).
		uint64_t reportedAfterFetches = 0;
	};

	std::map<int64_t, Entry> m_records;
};
}
