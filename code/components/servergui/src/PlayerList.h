#pragma once

// The player list: one row per client the server knows, keyed by the GUID
// text (byte-wise order), made by whichever writer first names a GUID and
// removed only when the client is dropped.
//
// Threads: the row lock is a reader/writer lock. Writers take it exclusive:
// the registry's and the client's event handlers (on whichever thread fires
// them) and the GUI thread's refresh. Readers take it shared: the GUI
// thread's table drawing and the metrics callbacks of the network and
// sending threads. It is never held while calling into the client registry
// or the entity state; during the entity pass it is taken inside the entity
// state's own lock.

#include "PlayerNetGraph.h"

#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <span>
#include <string>
#include <vector>

namespace ky
{
struct PlayerListRow
{
	explicit PlayerListRow(int64_t nowMs) : graph(nowMs) {}

	std::string displayName;
	float position[3] = {0, 0, 0};
	int hours = 0;
	int minutes = 0;
	int seconds = 0;
	std::string state;
	int ping = 0;
	bool graphOpen = false;
	PlayerNetGraph graph;
};

struct PlayerFigures
{
	uint32_t netId;
	std::string name;
	uint32_t secondsOnline;
	int ping;
};

class PlayerRows
{
public:
	// Writers.
	void SetState(const std::string& guid, const char* state);
	void Remove(const std::string& guid);
	void Update(const std::string& guid, const PlayerFigures& figures);
	void SetSpawned(const std::string& guid, const float position[3]);

	// Readers: a packet for the row's graph while it is open; a client
	// without a row is skipped.
	void Count(const std::string& guid, Direction direction, std::span<const uint8_t> packet);

	// GUI thread, inside a tool window: the table and every open graph.
	void DrawTable();

	// Runs the function on the rows under the lock, shared.
	void ForEachRow(const std::function<void(const std::string& guid, const PlayerListRow& row)>& visit);

	// GUI thread: opens a row's graph as a click on its name does.
	void OpenGraph(const std::string& guid);

	// GUI thread: samples the open graphs as their windows do.
	void SampleOpenGraphs(int64_t nowMs);

private:
	PlayerListRow& FindOrCreate(const std::string& guid);

	std::shared_mutex m_lock;
	std::map<std::string, PlayerListRow> m_rows;
};

PlayerRows& GetPlayerRows();
}
