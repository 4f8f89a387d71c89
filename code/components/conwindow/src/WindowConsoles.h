#pragma once

// The console objects behind the window: the full console (drawn every
// frame), a windowed variant and the mini console. Each keeps the newest
// 2500 lines with their channels.
//
// Threads: lines are added and appended by every printing thread and by the
// window thread (echo, completion, history listing), always under the
// console's own lock, which the window thread also holds while it draws the
// console. The input buffer, the history and its position belong to the
// window thread. The command queue is the one link between the window
// thread, which pushes typed lines, and the thread that runs
// RunCommandQueue.

#include <boost/circular_buffer.hpp>
#include <concurrentqueue/concurrentqueue.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ImGuiInputTextCallbackData;
struct ImVec4;

namespace conwindow
{
inline constexpr size_t kConsoleLines = 2500;
inline constexpr size_t kInputBytes = 1024;

class PellamConsoleBase
{
public:
	PellamConsoleBase();
	virtual ~PellamConsoleBase() = default;
	PellamConsoleBase(const PellamConsoleBase&) = delete;
	PellamConsoleBase& operator=(const PellamConsoleBase&) = delete;

	virtual void RunCommandQueue() {}

	// One new line, the message formatted with printf rules into 1024 bytes.
	void AddLog(const char* channel, const char* format, ...) __attribute__((format(printf, 3, 4)));

	// One new line as it is.
	void AddLine(std::string_view channel, std::string_view message);

	// Whether lines of this channel belong in this console.
	virtual bool FilterLog(const std::string& channel) { return true; }

	// Told under the console lock after a line was added or appended to.
	virtual void OnAddLog(std::string_view message, std::string_view channel) {}
	virtual void OnUpdateLog(int index) {}

	virtual void Draw(const char* name, bool* open) = 0;
	virtual void DrawItem(int index, float alpha, bool lineBox);
	// The message in runs of the colours its markers set, from startColour
	// on; the line's own colour stands for ^7.
	static void DrawColouredText(std::string_view message, uint8_t startColour, const ImVec4& ownColour);
	virtual void ClearLog();

	// Continues the newest line with the text.
	void AppendToNewestLine(std::string_view text);

	size_t GetLineCount();

	// Channel and message of line index (0 is the oldest kept).
	std::pair<std::string, std::string> GetLine(size_t index);

	// The colour marker in effect where line index starts.
	uint8_t GetLineStartColour(size_t index);

protected:
	// Guards the rings and the variants' per-line data.
	std::recursive_mutex m_lock;
	// Line i is m_messages[i], of channel m_channels[i], starting in colour
	// m_startColours[i] (the colour the line before left in effect).
	boost::circular_buffer<std::string> m_messages{kConsoleLines};
	boost::circular_buffer<std::string> m_channels{kConsoleLines};
	boost::circular_buffer<uint8_t> m_startColours{kConsoleLines};
	char m_input[kInputBytes] = {};
	bool m_scrollToEnd = true;
};

class KezBigConsole : public PellamConsoleBase
{
public:
	void RunCommandQueue() override;
	void OnAddLog(std::string_view message, std::string_view channel) override;
	void Draw(const char* name, bool* open) override;
	void ClearLog() override;

	virtual bool PreStartWindow() { return true; }
	virtual bool StartWindow(const char* name, bool* open);
	virtual void EndWindow();

	// Window thread: an entered line (trailing blanks removed).
	void ExecCommand(const std::string& line);

	// Window thread: the input's Tab completion and Up/Down history.
	int OnTextEdit(ImGuiInputTextCallbackData* data);

	const std::vector<std::string>& GetHistory() const { return m_history; }

private:
	void Complete(ImGuiInputTextCallbackData* data);
	void BrowseHistory(ImGuiInputTextCallbackData* data);

	// Window thread only.
	std::vector<std::string> m_history;
	int m_historyPos = -1;

	// Many producers, many consumers.
	moodycamel::ConcurrentQueue<std::string> m_commandQueue;
};

class KezWinConsole : public KezBigConsole
{
public:
	bool StartWindow(const char* name, bool* open) override;
	void EndWindow() override;
};
}
