#pragma once

// The fetched webstore commands that have not run yet, each due at a time
// or waiting for its player. A command without a player, or not
// online_only, is due its delay after the fetch that brought it; an
// online_only one waits until a joined player holds its identifier and is
// due its delay after that. One whose player has left by then waits again.
//
// Times are msec() milliseconds. Threads: svMain alone.

#include "webstore/QueueAnswer.h"

#include "KyExport.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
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
	// A fetch's commands: new ones are added, known ones keep their times,
	// those the store no longer lists are forgotten, and those `skip`
	// names (run or refused already) are left out.
	void Take(std::vector<WebstoreCommand> commands, int64_t now, const std::function<bool(int64_t id)>& skip);

	// Waiting commands whose player is on the server become due.
	void MatchPlayers(int64_t now, const PlayerLookup& lookup);

	// Removes up to `most` of the commands due at `now` and gives them in
	// the order they fell due (then by id); the rest stay due.
	std::vector<DueCommand> TakeDue(int64_t now, const PlayerLookup& lookup, size_t most);

	void Clear() { m_entries.clear(); }

	// The ids due at a time, and those waiting for their player.
	std::vector<int64_t> DueIds() const { return IdsWhere(true); }
	std::vector<int64_t> WaitingIds() const { return IdsWhere(false); }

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
