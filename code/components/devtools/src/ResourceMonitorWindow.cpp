// The "Resource Monitor" window: while `resmon` is on, a ResourceMonitor
// exists (made on the thread that ticks a resource manager) and the console
// window draws its figures as a sortable table.
//
// Threads: the lifetime hook runs on the manager's tick thread and fills or
// empties the monitor slot under the slot lock, exclusive; the window thread
// copies the slot under the lock, shared, and uses the monitor outside it
// through its own reference. The warning record is written by the warning
// handler under the warning lock, on the tick thread. The `resmon` view is a
// plain bool written by the variable and by the window's close button.

#include "MonitorClock.h"
#include "ResourceMonitor.h"
#include "ResourceMonitorTable.h"

#include "ConsoleWindow.h"
#include "InitFunction.h"
#include "ResourceManager.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <imgui.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace ky
{
namespace
{
constexpr int64_t kWarningRepeatUs = 600000000;
constexpr int64_t kWarningGoneUs = 17000000;
constexpr int64_t kDrawRequestUs = 20000000;

bool g_resmonView = false;

std::shared_mutex g_slotLock;
std::shared_ptr<ResourceMonitor> g_monitor;

std::mutex g_warningLock;
bool g_warningActive = false;
int64_t g_lastWarningTime = 0;

void KeepMonitorWithSetting()
{
	bool present;
	{
		std::shared_lock lock(g_slotLock);
		present = static_cast<bool>(g_monitor);
	}
	if (g_resmonView && !present)
	{
		std::unique_lock lock(g_slotLock);
		g_monitor = std::make_shared<ResourceMonitor>();
		g_monitor->SetShouldGetMemory(true);
	}
	else if (!g_resmonView && present)
	{
		std::unique_lock lock(g_slotLock);
		g_monitor.reset();
	}
}

void MillisecondsCell(double milliseconds)
{
	RampColour colour = MillisecondsColour(static_cast<float>(milliseconds));
	ImGui::TextColored(ImVec4(colour.red, colour.green, colour.blue, 1.0f), "%.2f ms", milliseconds);
}

void DrawRow(const ResourceData& row)
{
	ImGui::TableNextRow();
	ImGui::TableNextColumn();
	ImGui::Text("%s", std::get<0>(row).c_str());

	ImGui::TableNextColumn();
	if (std::get<1>(row) >= 0)
	{
		MillisecondsCell(std::get<1>(row));
		ImGui::SameLine(0.0f, -1.0f);
		if (const auto& history = std::get<5>(row))
		{
			auto points = HistoryPlotPoints(*history);
			ImGui::PlotLines("", points.data(), static_cast<int>(points.size()), HistoryPlotOffset(*history), nullptr,
			                 0.0f, 2.5f, ImVec2(100, ImGui::GetTextLineHeight()));
		}
	}
	else
	{
		ImGui::TextUnformatted("-");
	}

	ImGui::TableNextColumn();
	if (std::get<2>(row) >= 0)
	{
		ImGui::Text("%.2f%%", std::get<2>(row) * 100.0);
	}
	else
	{
		ImGui::TextUnformatted("-");
	}

	ImGui::TableNextColumn();
	if (std::get<6>(row) >= 0)
	{
		MillisecondsCell(std::get<6>(row));
	}
	else
	{
		ImGui::TextUnformatted("-");
	}

	ImGui::TableNextColumn();
	if (std::get<3>(row) != 0 && std::get<3>(row) != -1)
	{
		ImGui::Text("%s+", FormatByteCount(std::get<3>(row)).c_str());
	}
	else
	{
		ImGui::TextUnformatted("?");
	}

	ImGui::TableNextColumn();
	if (std::get<4>(row) > 0)
	{
		ImGui::Text("%s", FormatByteCount(std::get<4>(row)).c_str());
	}
	else
	{
		ImGui::TextUnformatted("-");
	}
}

void SortRows(std::vector<ResourceData>& rows)
{
	const ImGuiTableSortSpecs* sorting = ImGui::TableGetSortSpecs();
	if (!sorting)
	{
		return;
	}
	// ImGui's fields in their order: the column keys, their count and the
	// changed flag, which this window does not need.
	[[maybe_unused]] const auto& [keys, keyCount, changed] = *sorting;
	if (keyCount < 1)
	{
		return;
	}
	std::vector<ColumnSort> order;
	for (int i = 0; i < keyCount; i++)
	{
		const auto& key = keys[i];
		order.push_back({key.ColumnIndex, key.SortDirection == ImGuiSortDirection_Ascending});
	}
	std::sort(rows.begin(), rows.end(), [&order](const ResourceData& a, const ResourceData& b) {
		return RowGoesBefore(a, b, order.data(), static_cast<int>(order.size()));
	});
}

void DrawTable(ResourceMonitor& monitor)
{
	constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Sortable |
	                                        ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders;
	if (!ImGui::BeginTable("##resmon", 6, kTableFlags, ImVec2(0, 0), 0.0f))
	{
		return;
	}
	ImGui::TableSetupColumn("Resource", 0);
	for (const char* header : {"CPU msec", "Time %", "CPU (inclusive)", "Memory", "Streaming"})
	{
		ImGui::TableSetupColumn(header, ImGuiTableColumnFlags_PreferSortDescending);
	}
	ImGui::TableHeadersRow();

	// A copy: the rows are sorted in place every frame.
	std::vector<ResourceData> rows = monitor.GetResourceDatas();
	if (rows.size() >= 2)
	{
		double frameMs = monitor.GetAvgFrameMs();
		double scriptMs = monitor.GetAvgScriptMs();
		ImGui::TableNextRow();
		ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImVec4(0.7f, 0.3f, 0.3f, 0.65f)));
		ImGui::TableNextColumn();
		ImGui::TextUnformatted("[Total CPU]");
		ImGui::TableNextColumn();
		ImGui::Text("%.2f", scriptMs);
		ImGui::TableNextColumn();
		if (frameMs != 0)
		{
			ImGui::Text("%.1f%%", scriptMs / frameMs * 100.0);
		}
		else
		{
			ImGui::TextUnformatted("-");
		}

		SortRows(rows);
		for (const ResourceData& row : rows)
		{
			DrawRow(row);
		}
	}
	ImGui::EndTable();
}

void DrawResourceMonitor()
{
	std::shared_ptr<ResourceMonitor> monitor;
	{
		std::shared_lock lock(g_slotLock);
		monitor = g_monitor;
	}
	if (!g_resmonView || !monitor)
	{
		return;
	}
	if (ImGui::Begin("Resource Monitor", &g_resmonView, 0))
	{
		DrawTable(*monitor);
	}
	ImGui::End();
}

void OnWarning()
{
	std::lock_guard lock(g_warningLock);
	int64_t now = monitor_clock::Now();
	if (!g_warningActive)
	{
		g_lastWarningTime = now;
	}
	if (now - g_lastWarningTime > kWarningRepeatUs)
	{
		g_lastWarningTime = now;
	}
	g_warningActive = true;
}

void OnWarningGone()
{
	int64_t now = monitor_clock::Now();
	if (g_warningActive && now - g_lastWarningTime < kWarningGoneUs)
	{
		g_lastWarningTime = now - kWarningGoneUs;
	}
	g_warningActive = false;
}

InitFunction g_resourceMonitorWindow([] {
	// Kept for the process: never unregistered.
	new ConVar<bool>(console::GetDefaultContext(), "resmon", ConVar_Archive | ConVar_UserPref, false, &g_resmonView);

	ResourceManager::OnInitializeInstance.Connect([](ResourceManager* manager) {
		manager->OnTick.Connect(
		    [] {
			    KeepMonitorWithSetting();
			    return true;
		    },
		    INT_MIN);
		return true;
	});
	ResourceMonitor::OnWarning.Connect([](const std::string&) {
		OnWarning();
		return true;
	});
	ResourceMonitor::OnWarningGone.Connect([] {
		OnWarningGone();
		return true;
	});
	ZadUrid::OnShouldDrawGui.Connect([](bool* shouldDraw) {
		if (!*shouldDraw)
		{
			*shouldDraw = (monitor_clock::Now() - g_lastWarningTime < kDrawRequestUs) || g_resmonView;
		}
		return true;
	});
	ZadUrid::OnDrawGui.Connect([] {
		DrawResourceMonitor();
		return true;
	});
});
}
}
