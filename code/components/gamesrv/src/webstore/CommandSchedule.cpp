/*
 * Holds the commands not yet run in a map by id, where an empty due time means waiting for a
 * player. Take rebuilds the map from each fetch, MatchPlayers gives waiting commands a due time,
 * and TakeDue moves due ones out or sets them back to waiting.
 */
#include "webstore/CommandSchedule.h"

#include <algorithm>

namespace ky
{
void CommandSchedule::Take(std::vector<WebstoreCommand> commands, int64_t now,
                           const std::function<bool(int64_t id)>& skip, const RecordedDueIn& recordedDueIn)
{
	std::map<int64_t, Entry> entries;
	for (auto& command : commands)
	{
		if (skip(command.id))
		{
			continue;
		}
		// The entry moves over whole, so a known command keeps its first fetched content as well
		// as its time. If a fetch repeats an id, the first one stays.
		if (auto known = m_entries.find(command.id); known != m_entries.end())
		{
			entries.insert(m_entries.extract(known));
			continue;
		}
		int64_t id = command.id;
		std::optional<int64_t> dueAt;
		if (auto recorded = recordedDueIn(id))
		{
			// Either kind: an online_only one was recorded once its player
			// was there, and waits again at its time if they are not.
			dueAt = now + std::clamp<int64_t>(*recorded, 0, command.delayMs);
		}
		else if (!command.onlineOnly)
		{
			dueAt = now + command.delayMs;
		}
		entries.emplace(id, Entry{std::move(command), dueAt});
	}
	m_entries = std::move(entries);
}

void CommandSchedule::MatchPlayers(int64_t now, const PlayerLookup& lookup)
{
	for (auto& [id, entry] : m_entries)
	{
		// Only online_only commands lack a due time, so each of them has to name a player.
		if (!entry.dueAt && lookup(entry.command.player->identifier))
		{
			entry.dueAt = now + entry.command.delayMs;
		}
	}
}

std::vector<DueCommand> CommandSchedule::TakeDue(int64_t now, const PlayerLookup& lookup, size_t most)
{
	// Gathered apart from the map, which is ordered by id and loses entries below. Pairs sort by
	// time, then id.
	std::vector<std::pair<int64_t, int64_t>> order;
	for (const auto& [id, entry] : m_entries)
	{
		if (entry.dueAt && *entry.dueAt <= now)
		{
			order.emplace_back(*entry.dueAt, id);
		}
	}
	std::ranges::sort(order);

	std::vector<DueCommand> due;
	for (const auto& [dueAt, id] : order)
	{
		if (due.size() == most)
		{
			break;
		}
		auto found = m_entries.find(id);
		Entry& entry = found->second;
		std::optional<uint32_t> netId;
		if (entry.command.player)
		{
			netId = lookup(entry.command.player->identifier);
		}
		// Goes back to waiting without counting towards `most`, and its full delay starts again at
		// the next match.
		if (entry.command.onlineOnly && !netId)
		{
			entry.dueAt.reset();
			continue;
		}
		due.push_back({std::move(entry.command), netId});
		m_entries.erase(found);
	}
	return due;
}

std::vector<std::pair<int64_t, int64_t>> CommandSchedule::DueTimes() const
{
	std::vector<std::pair<int64_t, int64_t>> times;
	for (const auto& [id, entry] : m_entries)
	{
		if (entry.dueAt)
		{
			times.emplace_back(id, *entry.dueAt);
		}
	}
	return times;
}

std::vector<int64_t> CommandSchedule::IdsWhere(bool due) const
{
	std::vector<int64_t> ids;
	for (const auto& [id, entry] : m_entries)
	{
		if (entry.dueAt.has_value() == due)
		{
			ids.push_back(id);
		}
	}
	return ids;
}
}
