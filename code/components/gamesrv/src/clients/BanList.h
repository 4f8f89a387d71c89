#pragma once

// The server's bans (Ban.h), kept in a JSON file in the server's folder,
// "bans.json" (BanFileText.h for the file, BanEntry.h for one entry), and
// read when the server starts. Beside it:
//
//   <list>.lock        this server's claim on the list (BanLock.h): a second
//                      server in the folder reads the list but writes
//                      nothing to it;
//   <list>.journal     the changes made since the file was last written
//                      (BanJournal.h), written before the console says a
//                      change is made;
//   <list>.unreadable, <list>.unreadable.2, ...
//                      the file as it was, kept before anything it held was
//                      refused or put right; no copy replaces another.
//
// Only a missing file is an empty list. A file that is there but cannot be
// read is left as it is, and this server writes nothing over it: what is
// banned or lifted meanwhile holds until the server stops. An entry that
// cannot be taken is refused alone, named by its place and number. A new ban
// is numbered above every number any file in the folder holds, so no number
// is given twice. The file is written off the caller's thread (BanWriter.h),
// and a joining player is looked up in time that does not grow with the
// list (BanIndex.h).
//
// Threads: the commands and the native change the list on svMain; the
// handshake reads it on the HTTP threads. m_mutex guards it; the writer has
// a thread and a copy of the list of its own.

#include "clients/Ban.h"
#include "clients/BanIndex.h"

#include "fwRefCountable.h"
#include "KyExport.h"
#include "Registry.h"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace ky
{
class BanLock;
class BanWriter;
struct BanChange;

class KY_EXPORT BanList : public fwRefCountable
{
public:
	// How far a change reached the disk.
	enum class Saving
	{
		// In the journal: a kill at any moment keeps it.
		Saved,
		// Not in the journal (why says why), but the file is written with
		// it soon.
		Late,
		// This server writes nothing to the list (why says why): the change
		// holds until it stops.
		Never,
	};

	struct Added
	{
		// None: nothing was banned, for the reason in `why`.
		std::optional<Ban> ban;
		Saving saving = Saving::Saved;
		std::string why;
	};

	struct Lifted
	{
		std::vector<Ban> bans;
		Saving saving = Saving::Saved;
		std::string why;
	};

	// What reading the list found, each text whole, naming its file.
	struct Report
	{
		std::vector<std::string> errors;
		std::vector<std::string> warnings;
		std::vector<std::string> notes;
	};

	explicit BanList(std::string path);
	// Writes what is pending before it goes.
	~BanList() override;

	// Once, before any other call.
	Report Load();

	// The ban as added, with its number.
	Added Add(Ban ban);

	// The active bans taken out: the one with that number, or every one
	// that holds the identifier itself (a range by its own text).
	Lifted RemoveNumbered(uint64_t id, int64_t now);
	Lifted RemoveHolding(const std::string& identifier, int64_t now);

	// The active ban with the lowest number that takes in any of the
	// identifiers.
	std::optional<Ban> FindFor(const std::vector<std::string>& identifiers, int64_t now);

	// Every active ban, by number.
	std::vector<Ban> Active(int64_t now);

	// The list as its file holds it, at one moment: the bans in force at
	// `now` and the number the next ban gets (BanFileText writes it).
	struct Snapshot
	{
		std::map<uint64_t, Ban> bans;
		uint64_t nextId = 1;
	};
	Snapshot TakeSnapshot(int64_t now);

	// Why this server writes nothing to the list; empty when it does.
	std::string NotWritten();
	// Why the file could not be written last time; empty when it was.
	std::string WriteError();

	// Waits for at most `most` until every change made so far is in the
	// file; true when it is.
	bool Flush(std::chrono::milliseconds most);

	const std::string& GetPath() const { return m_path; }

private:
	template<typename Numbers>
	Lifted RemoveNumbers(const Numbers& numbers, int64_t now);

	// With the mutex held.
	void Insert(Ban ban);
	void Erase(uint64_t number);
	Saving Record(const BanChange& change, int64_t now, std::string* why);

	std::string m_path;
	std::mutex m_mutex;
	std::unordered_map<uint64_t, Ban> m_bans;
	BanIndex m_index;
	uint64_t m_nextId = 1;
	std::string m_notWritten;

	// The lock outlives the writer: nothing is written without it.
	std::unique_ptr<BanLock> m_lock;
	std::unique_ptr<BanWriter> m_writer;
};
}

DECLARE_INSTANCE_TYPE(ky::BanList)
