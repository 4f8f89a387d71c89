// The window consoles' two costs, each beside a named peer in the same run:
// - ZadUrid::Print of an 80-byte line with no window open, against the bare
//   store it ends in (the line appended to a 2500-line ring of strings under
//   a mutex). Target: at most 2 µs per line.
// - one frame of the full console holding 2500 lines in a headless ImGui
//   context, in thread CPU time, against ImGui drawing the same 2500 lines as
//   plain text through a list clipper in a child window. Target: at most
//   1 ms of CPU.

#include "ConsoleTable.h"
#include "ConsoleWindow.h"
#include "HeadlessImGui.h"

#include <boost/circular_buffer.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace
{
constexpr int kBatches = 51;
constexpr int kCallsPerBatch = 2000;
constexpr int kFrames = 101;

template<typename Call>
double MedianNsPerCall(Call call)
{
	std::vector<double> batches;
	for (int batch = 0; batch < kBatches; ++batch)
	{
		auto start = std::chrono::steady_clock::now();
		for (int i = 0; i < kCallsPerBatch; ++i)
		{
			call();
		}
		batches.push_back(
		    std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / kCallsPerBatch);
	}
	std::ranges::nth_element(batches, batches.begin() + kBatches / 2);
	return batches[kBatches / 2];
}

double ThreadCpuUs()
{
	timespec now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) / 1e3;
}

template<typename Draw>
double MedianFrameCpuUs(conwindow::testing::HeadlessImGui& gui, Draw draw)
{
	std::vector<double> frames;
	for (int i = 0; i < kFrames; ++i)
	{
		double start = ThreadCpuUs();
		gui.Frame(draw);
		frames.push_back(ThreadCpuUs() - start);
	}
	std::ranges::nth_element(frames, frames.begin() + kFrames / 2);
	return frames[kFrames / 2];
}
}

int main()
{
	const std::string line = std::string(79, 'x') + "\n";

	boost::circular_buffer<std::string> ring(conwindow::kConsoleLines);
	std::mutex ringLock;
	double peerPrint = MedianNsPerCall([&] {
		std::lock_guard lock(ringLock);
		ring.push_back(line);
	});
	double print = MedianNsPerCall([&] { ZadUrid::Print("bench", line); });

	std::vector<std::string> lines(conwindow::kConsoleLines, std::string(79, 'x'));
	conwindow::testing::HeadlessImGui gui;
	double frame = MedianFrameCpuUs(gui, [] { conwindow::DrawFullConsole(); });
	double peerFrame = MedianFrameCpuUs(gui, [&lines] {
		ImGui::SetNextWindowPos(ImVec2(0, 0));
		ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
		ImGui::Begin("peer", nullptr, ImGuiWindowFlags_NoTitleBar);
		ImGui::BeginChild("lines");
		ImGuiListClipper clipper;
		clipper.Begin(static_cast<int>(lines.size()));
		while (clipper.Step())
		{
			for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i)
			{
				ImGui::TextUnformatted(lines[i].c_str());
			}
		}
		ImGui::EndChild();
		ImGui::End();
	});

	std::printf("%-44s %10s %10s %8s %10s\n", "case", "ours", "peer", "ratio", "target");
	std::printf("%-44s %8.0f ns %8.0f ns %8.2f %10s\n", "Print, 80-byte line, window closed", print, peerPrint,
	            print / peerPrint, "<= 2000 ns");
	std::printf("%-44s %8.0f us %8.0f us %8.2f %10s\n", "full-console frame, 2500 lines (CPU)", frame, peerFrame,
	            frame / peerFrame, "<= 1000 us");
	return (print <= 2000.0 && frame <= 1000.0) ? 0 : 1;
}
