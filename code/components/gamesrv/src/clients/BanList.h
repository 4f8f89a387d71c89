#pragma once

// The server's bans: who may not come in (by any identifier a player has,
// such as "ip:192.0.2.1"), why, and until when. The list is kept in a JSON
// file in the server's folder, rewritten whole (through a temporary file
// and a rename, so a crash leaves the old list or the new one) after each
// change, and read when the server starts:
//
//     {
//       "nextId": 3,
//       "bans": [
//         {"id": 2, "identifiers": ["ip:192.0.2.1"], "name": "ann",
//          "reason": "cheating", "since": 1714563600, "until": 1714650000,
//          "by": "console"}
//       ]
//     }
//
// Times are seconds since 1970 (UTC); "until" is null for a ban that does
// not end; "name" is the player's name when the ban was made (empty for a
// ban of an identifier alone); "by" is "console" or "resource NAME". A ban
// whose end has passed is left out of every answer and of the next write.
// A file that cannot be read is moved aside to "<file>.unreadable" rather
// than overwritten.
//
// Threads: the commands and the native change the list on svMain; the
// handshake reads it on the HTTP threads. One mutex guards it.

#include "fwRefCountable.h"
#include "KyExport.h"
#include "Registry.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ky
{
struct Ban
{
	uint32_t id = 0;
	std::vector<std::string> identifiers;
	std::string name;
	std::string reason;
	int64_t since = 0;
	// None: the ban does not end.
	std::optional<int64_t> until;
	std::string by;

	bool IsActiveAt(int64_t now) const { return !until || *until > now; }
	// Whether it holds the identifier (letter case aside).
	bool Holds(const std::string& identifier) const;
};

class KY_EXPORT BanList : public fwRefCountable
{
public:
	explicit BanList(std::string path);

	// Reads the file; a missing file is an empty list. The text says what
	// went wrong (the file is then moved aside and the list is empty).
	std::optional<std::string> Load();

	// The ban as added, with its number. When the file cannot be written
	// the ban holds until the server stops and saveError says why.
	Ban Add(Ban ban, std::string* saveError);

	// The active bans taken out: the one with that number, or every one
	// that holds the identifier.
	std::vector<Ban> RemoveNumbered(uint32_t id, int64_t now, std::string* saveError);
	std::vector<Ban> RemoveHolding(const std::string& identifier, int64_t now, std::string* saveError);

	// The first active ban that holds any of the identifiers.
	std::optional<Ban> FindFor(const std::vector<std::string>& identifiers, int64_t now);

	// Every active ban, by number.
	std::vector<Ban> Active(int64_t now);

	const std::string& GetPath() const { return m_path; }

private:
	template<typename Match>
	std::vector<Ban> RemoveWhere(Match match, int64_t now, std::string* saveError);

	// With the mutex held.
	std::optional<std::string> Save(int64_t now);

	std::string m_path;
	std::mutex m_mutex;
	std::vector<Ban> m_bans;
	uint32_t m_nextId = 1;
};

// Seconds since 1970, as the bans count them.
KY_EXPORT int64_t BanClockNow();
}

DECLARE_INSTANCE_TYPE(ky::BanList)
