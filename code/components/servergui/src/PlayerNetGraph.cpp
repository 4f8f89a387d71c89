// The plot works in ImGui's vector arithmetic.
#define IMGUI_DEFINE_MATH_OPERATORS

#include "PlayerNetGraph.h"

#include "ServerClock.h"

#include <fmt/printf.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace ky
{
// Adds the packet's full size to its direction's total, then searches kTrackedMessages for the
// type to feed the breakdown. Short and untracked packets raise the total but make no line:
// packets of 10, 20, 5 and 2 bytes give 37 even if only the first two have a tracked type.
void PlayerNetGraph::Count(Direction direction, std::span<const uint8_t> packet)
{
	(direction == Direction::Incoming ? m_bytesIn : m_bytesOut) += static_cast<uint32_t>(packet.size());
	if (packet.size() < 4)
	{
		return;
	}
	uint32_t type = 0;
	// Copied instead of read through a cast pointer, since the packet's bytes need not be aligned
	// for a uint32_t.
	std::memcpy(&type, packet.data(), sizeof(type));
	for (size_t i = 0; i < kTrackedMessages.size(); i++)
	{
		if (kTrackedMessages[i].hash == type)
		{
			size_t counter = CounterBase(direction) + i;
			m_counts[counter] += 1;
			// The sum wraps with its 16-bit counter: two packets of 40000 bytes leave 80000 -
			// 65536 = 14464.
			m_sizes[counter] += static_cast<uint16_t>(packet.size());
			return;
		}
	}
}

void PlayerNetGraph::Sample(int64_t nowMs)
{
	// An early call leaves the counters alone, so their bytes go into the next sample. m_rateIndex
	// must be a valid index into kUpdateRates, 0 to 4.
	if (nowMs - m_lastSample < kUpdateRates[m_rateIndex].intervalMs)
	{
		return;
	}
	auto append = [](std::deque<float>& series, uint32_t value) {
		series.push_back(static_cast<float>(value));
		if (series.size() > kGraphSamples)
		{
			series.pop_front();
		}
	};
	// A value is the bytes since the previous sample, not divided by the time passed, so steady
	// traffic plots half as high at 1/2 Second as at 1 Second.
	append(m_seriesIn, m_bytesIn.exchange(0));
	append(m_seriesOut, m_bytesOut.exchange(0));

	m_linesIn.clear();
	m_linesOut.clear();
	auto line = [this](size_t counter, std::string_view name, std::vector<std::string>& lines) {
		uint16_t count = m_counts[counter].exchange(0);
		// A type with no packet in the interval gets no line.
		if (count == 0)
		{
			return;
		}
		uint16_t size = m_sizes[counter].exchange(0);
		lines.push_back(fmt::sprintf("%s[x%d] - %dB\n", std::string(name), count, size));
	};
	for (size_t i = 0; i < kTrackedMessages.size(); i++)
	{
		line(CounterBase(Direction::Incoming) + i, kTrackedMessages[i].name, m_linesIn);
		line(CounterBase(Direction::Outgoing) + i, kTrackedMessages[i].name, m_linesOut);
	}
	// Set to the current time, not moved on by one interval: a late call yields one larger sample
	// instead of several catch-up samples.
	m_lastSample = nowMs;
}

namespace
{
constexpr uint32_t kColourIn = IM_COL32(225, 10, 10, 225);
constexpr uint32_t kColourOut = IM_COL32(10, 255, 225, 225);
}

void PlayerNetGraph::DrawWindow(const std::string& title, const std::string& displayName, bool* open)
{
	ImGui::SetNextWindowSize(ImVec2(600, 400), ImGuiCond_FirstUseEver);
	if (ImGui::Begin(title.c_str(), open, ImGuiWindowFlags_NoSavedSettings))
	{
		// Taken before anything is drawn, so this frame shows the new values. A rate picked in the
		// combo below counts from the next call.
		Sample(msec().count());
		ImGui::Separator();
		ImGui::Columns(2, nullptr, true);

		ImGui::Text("Player: %s", displayName.c_str());
		ImGui::Text("Update Rate");
		std::array<const char*, kUpdateRates.size()> labels;
		std::transform(kUpdateRates.begin(), kUpdateRates.end(), labels.begin(),
		               [](const UpdateRate& rate) { return rate.label; });
		ImGui::Combo(("##graphrate_" + title).c_str(), &m_rateIndex, labels.data(), static_cast<int>(labels.size()), 4);
		// The plot fills its frame with FrameBg, so a clear colour leaves only the lines. Pushed
		// after the combo, which keeps its normal background.
		ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0, 0, 0, 0));
		ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0, 0, 0, 0));
		DrawMultiSeriesPlot("##playernetmetrics", {&m_seriesIn, &m_seriesOut}, {"BytesIn", "BytesOut"},
		                    {kColourIn, kColourOut}, 500, 350);
		ImGui::PopStyleColor(2);

		ImGui::NextColumn();
		if (ImGui::CollapsingHeader("Incoming", &m_showIncoming))
		{
			for (const std::string& line : m_linesIn)
			{
				ImGui::Text("%s", line.c_str());
			}
		}
		if (ImGui::CollapsingHeader("Outgoing", &m_showOutgoing))
		{
			for (const std::string& line : m_linesOut)
			{
				ImGui::Text("%s", line.c_str());
			}
		}
		ImGui::Columns(1);
	}
	// ImGui needs End for each Begin, even when Begin returned false.
	ImGui::End();
}

void DrawMultiSeriesPlot(const char* label, const std::array<const std::deque<float>*, 2>& series,
                         const std::array<const char*, 2>& names, const std::array<uint32_t, 2>& colours,
                         float width, float height)
{
	ImGuiWindow* window = ImGui::GetCurrentWindow();
	if (window->SkipItems)
	{
		return;
	}
	ImGuiContext& g = *GImGui;
	const ImGuiStyle& style = g.Style;
	const ImGuiID id = window->GetID(label);
	// Text after "##" is not measured, so a label such as "##playernetmetrics" has width 0, takes
	// no room and is not drawn.
	const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
	if (width == 0.0f)
	{
		width = ImGui::CalcItemWidth();
	}
	if (height == 0.0f)
	{
		height = labelSize.y + style.FramePadding.y * 2.0f;
	}

	const ImRect frame(window->DC.CursorPos, window->DC.CursorPos + ImVec2(width, height));
	const ImRect inner(frame.Min + style.FramePadding, frame.Max - style.FramePadding);
	const ImRect total(frame.Min, frame.Max + ImVec2(labelSize.x > 0.0f ? style.ItemInnerSpacing.x + labelSize.x : 0.0f, 0));
	ImGui::ItemSize(total, style.FramePadding.y);
	// ItemSize has already advanced the layout, so a clipped plot still keeps its place.
	if (!ImGui::ItemAdd(total, id, &frame))
	{
		return;
	}

	// Samples not yet taken read as 0. Index 0 is the oldest sample, so a new graph fills from the
	// left.
	auto value = [](const std::deque<float>* values, int index) {
		index %= static_cast<int>(kGraphSamples);
		return index < static_cast<int>(values->size()) ? (*values)[index] : 0.0f;
	};
	// One range for both series keeps their heights comparable.
	float minimum = FLT_MAX;
	float maximum = -FLT_MAX;
	for (const auto* values : series)
	{
		for (int i = 0; i < static_cast<int>(kGraphSamples); i++)
		{
			minimum = std::min(minimum, value(values, i));
			maximum = std::max(maximum, value(values, i));
		}
	}

	ImGui::RenderFrame(frame.Min, frame.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), true, style.FrameRounding);

	// Segments, not points: a width of 500 gives min(500, 150) - 1 = 149. A result of 0 or less
	// would break the division for the step below.
	const int resolution = std::min(static_cast<int>(width), static_cast<int>(kGraphSamples)) - 1;
	if (resolution <= 0)
	{
		return;
	}
	int hovered = -1;
	if (ImGui::ItemHoverable(inner, 0) && inner.Contains(g.IO.MousePos))
	{
		// Kept below 1 so that hovered + 1 stays a valid sample: 0.9999 * 149 truncates to 148,
		// and the pair is 148 and 149.
		float t = ImClamp((g.IO.MousePos.x - inner.Min.x) / (inner.Max.x - inner.Min.x), 0.0f, 0.9999f);
		hovered = static_cast<int>(t * resolution);
		ImGui::BeginTooltip();
		ImGui::Text("%8d %8d | Name", hovered, hovered + 1);
		for (size_t s = 0; s < series.size(); s++)
		{
			ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(colours[s]), "%8.4g %8.4g | %s",
			                   value(series[s], hovered), value(series[s], hovered + 1), names[s]);
		}
		ImGui::EndTooltip();
	}

	auto height01 = [minimum, maximum](float v) {
		float scaled = (v - minimum) / (maximum - minimum);
		// Screen y grows downwards, hence the 1 - x. When all values are equal the division is 0 /
		// 0, and the NaN becomes a flat line at the bottom.
		return std::isnan(scaled) ? 1.0f : 1.0f - ImSaturate(scaled);
	};
	const float step = 1.0f / static_cast<float>(resolution);
	for (size_t s = 0; s < series.size(); s++)
	{
		ImVec4 colour = ImGui::ColorConvertU32ToFloat4(colours[s]);
		ImVec4 inverted(1.0f - colour.x, 1.0f - colour.y, 1.0f - colour.z, colour.w);
		ImVec2 previous(0.0f, height01(value(series[s], 0)));
		for (int n = 0; n < resolution; n++)
		{
			float t0 = static_cast<float>(n) * step;
			// Adding 0.5 rounds the product back to n, which truncation alone could miss by one.
			int index = static_cast<int>(t0 * resolution + 0.5f);
			ImVec2 next(t0 + step, height01(value(series[s], index + 1)));
			ImVec2 from = ImLerp(inner.Min, inner.Max, previous);
			ImVec2 to = ImLerp(inner.Min, inner.Max, next);
			uint32_t segment = ImGui::ColorConvertFloat4ToU32(index == hovered ? inverted : colour);
			window->DrawList->AddLine(from, to, segment, 1.0f);
			previous = next;
		}
	}

	if (labelSize.x > 0.0f)
	{
		ImGui::RenderText(ImVec2(frame.Max.x + style.ItemInnerSpacing.x, inner.Min.y), label);
	}
}
}
