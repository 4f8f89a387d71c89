/*
 * Holds the player rows behind one reader/writer lock and draws them as an ImGui table. Writers
 * create a row on first use and prepare its name and time parts, so drawing only prints them.
 * Packets reach a row's graph through Count only while graphOpen is set, which a click in the
 * table or OpenGraph does.
 */
#include "PlayerList.h"

#include "ServerClock.h"

#include <fmt/printf.h>
#include <imgui.h>

#include <mutex>

namespace ky
{
// The caller must hold the lock exclusively, since this may insert. Map nodes do not move, so the
// reference survives other insertions, but not the row's removal.
PlayerListRow& PlayerRows::FindOrCreate(const std::string& guid)
{
	auto it = m_rows.find(guid);
	if (it == m_rows.end())
	{
		it = m_rows.try_emplace(guid, msec().count()).first;
	}
	return it->second;
}

void PlayerRows::SetState(const std::string& guid, const char* state)
{
	std::unique_lock lock(m_lock);
	FindOrCreate(guid).state = state;
}

void PlayerRows::Remove(const std::string& guid)
{
	std::unique_lock lock(m_lock);
	m_rows.erase(guid);
}

void PlayerRows::Update(const std::string& guid, const PlayerFigures& figures)
{
	std::unique_lock lock(m_lock);
	PlayerListRow& row = FindOrCreate(guid);
	row.displayName = fmt::sprintf("[%d] %s", figures.netId, figures.name);
	// 3725 seconds become 1 hour, 2 minutes and 5 seconds. Hours do not wrap at a day: 90000
	// seconds show as 25:00:00.
	row.hours = static_cast<int>(figures.secondsOnline / 3600);
	row.minutes = static_cast<int>((figures.secondsOnline / 60) % 60);
	row.seconds = static_cast<int>(figures.secondsOnline % 60);
	row.ping = figures.ping;
}

void PlayerRows::SetSpawned(const std::string& guid, const float position[3])
{
	std::unique_lock lock(m_lock);
	PlayerListRow& row = FindOrCreate(guid);
	std::copy(position, position + 3, row.position);
	row.state = "SPAWNED";
}

void PlayerRows::Count(const std::string& guid, Direction direction, std::span<const uint8_t> packet)
{
	// Shared is enough to keep the row from being removed meanwhile. Several threads can count at
	// once, so the lock does not order their calls into the graph.
	std::shared_lock lock(m_lock);
	auto it = m_rows.find(guid);
	// Uses find, not FindOrCreate, so a late packet cannot bring back the row of a dropped client.
	if (it == m_rows.end() || !it->second.graphOpen)
	{
		return;
	}
	it->second.graph.Count(direction, packet);
}

// The function must not call a writer such as Remove: the lock is not recursive, so the thread
// would wait for itself.
void PlayerRows::ForEachRow(const std::function<void(const std::string& guid, const PlayerListRow& row)>& visit)
{
	std::shared_lock lock(m_lock);
	for (const auto& [guid, row] : m_rows)
	{
		visit(guid, row);
	}
}

void PlayerRows::OpenGraph(const std::string& guid)
{
	std::shared_lock lock(m_lock);
	if (auto it = m_rows.find(guid); it != m_rows.end())
	{
		it->second.graphOpen = true;
	}
}

void PlayerRows::SampleOpenGraphs(int64_t nowMs)
{
	std::shared_lock lock(m_lock);
	for (auto& [guid, row] : m_rows)
	{
		if (row.graphOpen)
		{
			row.graph.Sample(nowMs);
		}
	}
}

void PlayerRows::DrawTable()
{
	std::shared_lock lock(m_lock);
	constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Sortable |
	                                        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders;
	// EndTable may be called only when BeginTable returned true.
	if (!ImGui::BeginTable("##svplayerlist", 5, kTableFlags, ImVec2(0, 0), 0.0f))
	{
		return;
	}
	for (const char* column : {"Name", "Position", "Time Online", "State", "Ping"})
	{
		ImGui::TableSetupColumn(column, ImGuiTableColumnFlags_PreferSortDescending);
	}
	ImGui::TableHeadersRow();
	ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImVec4(0.7f, 0.3f, 0.3f, 0.65f)), -1);

	for (auto& [guid, row] : m_rows)
	{
		// Scopes the widget ids below to the row; without it, equal names and the "coords" popup
		// would clash between rows.
		ImGui::PushID(guid.c_str());
		ImGui::TableNextRow();

		ImGui::TableNextColumn();
		if (ImGui::Selectable(row.displayName.c_str(), false, ImGuiSelectableFlags_SpanAllColumns))
		{
			row.graphOpen = true;
			ImGui::SetWindowFocus(guid.c_str());
		}

		ImGui::TableNextColumn();
		ImGui::Text("(%.1f, %.1f, %.1f)", row.position[0], row.position[1], row.position[2]);
		// Belongs to the item just before it, so a right click on the position text opens it.
		if (ImGui::BeginPopupContextItem("coords"))
		{
			if (ImGui::Button("Copy"))
			{
				std::string text = fmt::sprintf("%.1f %.1f %.1f", row.position[0], row.position[1], row.position[2]);
				ImGui::SetClipboardText(text.c_str());
			}
			ImGui::EndPopup();
		}

		ImGui::TableNextColumn();
		ImGui::Text("%02d:%02d:%02d", row.hours, row.minutes, row.seconds);
		ImGui::TableNextColumn();
		ImGui::TextUnformatted(row.state.c_str());
		ImGui::TableNextColumn();
		ImGui::Text("%dms", row.ping);

		// Runs after the name cell, so a graph opened by a click is drawn in the same frame.
		// DrawWindow gets the flag's address and can clear it.
		if (row.graphOpen)
		{
			row.graph.DrawWindow(guid, row.displayName, &row.graphOpen);
		}
		ImGui::PopID();
	}
	ImGui::EndTable();
}

PlayerRows& GetPlayerRows()
{
	// Reached by metrics callbacks until the process ends.
	static auto* rows = new PlayerRows();
	return *rows;
}
}
