#pragma once

// The fetched webstore commands that have not run yet, each due at a time
// or waiting for its player. A command without a player, or not
// online_only, is due its delay after the fetch that brought it; an
// online_only one waits until a joined player holds its identifier and is
// due its delay after that. One whose player has left by then waits again.
// A command whose due time was recorded before (by an earlier run of the
// server) keeps it, so that its delay runs out rather than starting over:
// it is due at once when that time has passed, and never later than its
// delay from now, whatever the record says.
//
// Times are msec() milliseconds. Threads: svMain alone.

#include "webstore/QueueAnswer.h"

#include "KyExport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ky
{
// The net id of a joined player who holds the identifier, if there is one.
using PlayerLookup = std::function<std::optional<uint32_t>(const std::string& identifier)>;

struct DueCommand
{
	WebstoreCommand command;
	// The player's net id, when the command names a player who is on the
	// server.
	std::optional<uint32_t> netId;
};

class KY_EXPORT CommandSchedule
{
public:
	// How long until a command's recorded due time (negative once passed),
	// when one was recorded.
	using RecordedDueIn = std::function<std::optional<int64_t>(int64_t id)>;

	// A fetch's commands: new ones are added (due at their recorded time
	// when there is one), known ones keep their times, those the store no
	// longer lists are forgotten, and those `skip` names (run or refused
	// already) are left out.
	void Take(std::vector<WebstoreCommand> commands, int64_t now, const std::function<bool(int64_t id)>& skip,
	          const RecordedDueIn& recordedDueIn);

	// Waiting commands whose player is on the server become due.
	void MatchPlayers(int64_t now, const PlayerLookup& lookup);

	// Removes up to `most` of the commands due at `now` and gives them in
	// the order they fell due (then by id); the rest stay due.
	std::vector<DueCommand> TakeDue(int64_t now, const PlayerLookup& lookup, size_t most);

	void Clear() { m_entries.clear(); }

	// The ids due at a time, and those waiting for their player.
	std::vector<int64_t> DueIds() const { return IdsWhere(true); }
	std::vector<int64_t> WaitingIds() const { return IdsWhere(false); }
	// Each command due at a time: (id, due time), by id.
	std::vector<std::pair<int64_t, int64_t>> DueTimes() const;

private:
	std::vector<int64_t> IdsWhere(bool due) const;

	struct Entry
	{
		WebstoreCommand command;
		std::optional<int64_t> dueAt;
	};

	std::map<int64_t, Entry> m_entries;
};
}
