// The print system. Formatting, filtering and listener calls run on the
// printing thread; only console output moves to the console thread, which
// alone owns the line-start and colour state. That thread is process-wide:
// an exit hook stops it once the lines queued before have been written, and
// lines printed after that (by later exit hooks and destructors) are written
// by their printer. The channel-filter table is
// edited by console commands while others print, so it sits behind a
// reader-writer lock taken shared on the print path.

#include "console/Console.h"
#include "console/ChannelPattern.h"
#include "console/ConsoleRelease.h"

#include "ConsoleLogFile.h"

#include "CrashHandling.h"
#include "NameHash.h"
#include "QueuedWriter.h"
#include "Utils.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <unistd.h>

namespace console
{
namespace
{
struct ConsoleEntry
{
	std::string text;
	std::string channel;
};

struct FilterKey
{
	std::string pattern;
	int action;

	bool operator<(const FilterKey& other) const
	{
		if (pattern != other.pattern)
		{
			return pattern < other.pattern;
		}
		return action < other.action;
	}
};

struct PrintState
{
	// Set once the console thread runs: until then no output is pending.
	std::once_flag colorsChosen;
	std::atomic<bool> consoleStarted{false};

	PrintFilterEvent filterEvent;

	// Listeners are added by init functions while the libraries load, when
	// loop threads started by earlier libraries may already print (a failed
	// listen, say). So the list is only ever appended to, and a printer walks
	// it without a lock: it sees each listener whole or not yet.
	struct ListenerNode
	{
		PrintListener listener;
		std::atomic<ListenerNode*> next{nullptr};
	};
	std::atomic<ListenerNode*> firstListener{nullptr};
	// Owned by AddListener, under listenersMutex.
	std::mutex listenersMutex;
	ListenerNode* lastListener = nullptr;

	void AddListener(PrintListener listener)
	{
		// Never freed: a printer on another thread may be standing on it.
		auto* node = new ListenerNode{std::move(listener)};
		std::lock_guard lock(listenersMutex);
		(lastListener ? lastListener->next : firstListener).store(node, std::memory_order_release);
		lastListener = node;
	}

	std::atomic<int> developerLevel{0};

	std::shared_mutex filtersMutex;
	std::map<FilterKey, std::regex> filters;

	// Set once by the console set-up.
	bool colorsEnabled = false;
	// Guards the writer and the log file: the console thread writes both,
	// and once it has stopped each printer in turn.
	std::mutex writerMutex;
	internal::ConsoleLogFile logFile;
	PrintFunction writer = [](std::string_view text) {
		size_t done = 0;
		while (done < text.size())
		{
			ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
			if (n <= 0)
			{
				break;
			}
			done += static_cast<size_t>(n);
		}
	};
};

PrintState& State();

thread_local int g_printFlags;

constexpr int kColorCodes[10] = {97, 91, 32, 93, 94, 36, 35, 0, 31, 34};

void WriteEntry(const ConsoleEntry& entry, bool& lineStart, int& currentColor)
{
	auto& state = State();
	std::string out;
	out.reserve(entry.text.size() + 48);

	auto writePrefix = [&] {
		if (state.colorsEnabled)
		{
			int color = static_cast<int>(ky::HashName(entry.channel, ky::NameCase::FoldAscii) % 214) + 17;
			out += fmt::sprintf("\033[38;5;%dm", color);
		}
		std::string name = entry.channel;
		if (name.size() > 20 && name.starts_with("ostra-"))
		{
			name = "o-" + name.substr(6);
		}
		if (name.size() > 20)
		{
			name.resize(20);
		}
		out += fmt::sprintf("[%20s] ", name);
		if (state.colorsEnabled)
		{
			out += "\033[0m";
		}
	};

	const std::string& text = entry.text;
	for (size_t i = 0; i < text.size(); ++i)
	{
		if (lineStart)
		{
			writePrefix();
			if (state.colorsEnabled)
			{
				out += fmt::sprintf("\033[%dm", kColorCodes[currentColor]);
			}
			lineStart = false;
		}

		char ch = text[i];
		if (ch == '^' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')
		{
			if (state.colorsEnabled)
			{
				currentColor = text[i + 1] - '0';
				out += fmt::sprintf("\033[%dm", kColorCodes[currentColor]);
			}
			++i;
			continue;
		}

		out += ch;
		if (ch == '\n')
		{
			lineStart = true;
		}
	}

	std::lock_guard lock(state.writerMutex);
	state.writer(out);
	if (state.logFile.IsOpen())
	{
		state.logFile.Write(state.colorsEnabled ? internal::WithoutColours(out) : out);
	}
}

// Where the console's output stands: owned by whoever writes it, the console
// thread and, once that has stopped, the printers one at a time.
struct ConsolePosition
{
	bool lineStart = true;
	int currentColor = 7;
};

ky::QueuedWriter<ConsoleEntry>& ConsoleWriter()
{
	// Never destroyed: a printer may still post after the exit hook.
	static auto* writer = [] {
		auto* created = new ky::QueuedWriter<ConsoleEntry>(
		    [position = ConsolePosition{}](ConsoleEntry& entry) mutable {
			    WriteEntry(entry, position.lineStart, position.currentColor);
		    },
		    [] {
			    SetThreadName(-1, "[Kez] Console Thread");
			    CoreInstallAlternateSignalStack();
		    });
		std::atexit([] { ConsoleWriter().Stop(); });
		State().consoleStarted = true;
		return created;
	}();
	return *writer;
}

void ConsoleListener(std::string_view channel, const char* text)
{
	auto& state = State();
	std::call_once(state.colorsChosen, [&state] {
		// Terminals here process colour sequences natively, and piped output
		// keeps them as well, so colours are on unless the operator asks
		// otherwise the common way: NO_COLOR set to any non-empty text.
		const char* noColor = std::getenv("NO_COLOR");
		state.colorsEnabled = noColor == nullptr || *noColor == '\0';
	});

	if (g_printFlags & kFilterNoPrint)
	{
		return;
	}
	ConsoleWriter().Post({text, std::string(channel)});
}

PrintState& State()
{
	static PrintState* state = [] {
		auto* created = new PrintState();
		created->AddListener(ConsoleListener);
		return created;
	}();
	return *state;
}

[[maybe_unused]] PrintState& g_stateAtLoad = State();

std::regex CompilePattern(const std::string& pattern)
{
	return std::regex("^" + ChannelPatternExpression(pattern) + "$", std::regex::ECMAScript | std::regex::icase);
}

int ComputeFlags(std::string_view channel)
{
	auto& state = State();
	int flags = 0;
	{
		std::shared_lock lock(state.filtersMutex);
		for (const auto& [key, matcher] : state.filters)
		{
			if (std::regex_match(channel.begin(), channel.end(), matcher))
			{
				flags |= key.action;
			}
		}
	}
	if ((flags & kFilterDevOnly) && state.developerLevel == 0)
	{
		flags = kFilterDrop;
	}
	return flags;
}

std::string Decorate(const char* prefix, std::string text)
{
	size_t end = text.find_last_not_of('\n');
	size_t insertAt = (end == std::string::npos) ? 0 : end + 1;
	text.insert(insertAt, "^7");
	return prefix + text;
}
}

void Printfv(std::string_view channel, std::string_view format, fmt::printf_args args)
{
	std::string text = fmt::vsprintf(format, args);

	if (text.find('\0') != std::string::npos)
	{
		std::string marked;
		for (char ch : text)
		{
			if (ch == '\0')
			{
				marked += "^5<\\0>^7";
			}
			else
			{
				marked += ch;
			}
		}
		text = std::move(marked);
	}

	auto& state = State();
	std::string channelText(channel);
	if (!state.filterEvent(channelText, text.c_str()))
	{
		return;
	}

	g_printFlags = ComputeFlags(channelText);
	if (g_printFlags & kFilterDrop)
	{
		return;
	}
	for (auto* node = state.firstListener.load(std::memory_order_acquire); node;
	     node = node->next.load(std::memory_order_acquire))
	{
		node->listener(channelText, text.c_str());
	}
}

void DPrintfv(std::string_view channel, std::string_view format, fmt::printf_args args)
{
	if (State().developerLevel > 0)
	{
		Printfv(channel, format, args);
	}
}

void PrintWarningv(std::string_view channel, std::string_view format, fmt::printf_args args)
{
	Printf(channel, "%s", Decorate("^3Warning: ", fmt::vsprintf(format, args)));
}

void PrintErrorv(std::string_view channel, std::string_view format, fmt::printf_args args)
{
	Printf(channel, "%s", Decorate("^1Error: ", fmt::vsprintf(format, args)));
}

std::string ChannelPatternExpression(const std::string& pattern)
{
	std::string expression = "(?:";
	for (char ch : pattern)
	{
		switch (ch)
		{
			case '.': case '^': case '$': case '|': case '(': case ')': case '[': case ']':
			case '{': case '}': case '?': case '\\':
				expression += '\\';
				expression += ch;
				break;
			case ' ':
			case '+':
				expression += '|';
				break;
			case '*':
				expression += ".*";
				break;
			default:
				expression += ch;
		}
	}
	return expression + ")";
}

void AddChannelFilter(const std::string& pattern, int action)
{
	auto matcher = CompilePattern(pattern);
	auto& state = State();
	std::unique_lock lock(state.filtersMutex);
	state.filters.insert_or_assign(FilterKey{pattern, action}, std::move(matcher));
}

void RemoveChannelFilter(const std::string& pattern, int action)
{
	auto& state = State();
	std::unique_lock lock(state.filtersMutex);
	state.filters.erase(FilterKey{pattern, action});
}

void ForEachChannelFilter(const std::function<void(const std::string& pattern, int action)>& visit)
{
	auto& state = State();
	std::vector<FilterKey> keys;
	{
		std::shared_lock lock(state.filtersMutex);
		for (const auto& [key, matcher] : state.filters)
		{
			keys.push_back(key);
		}
	}
	for (const auto& key : keys)
	{
		visit(key.pattern, key.action);
	}
}

bool HasPendingConsoleOutput()
{
	return State().consoleStarted && ConsoleWriter().Pending() > 0;
}

int GetDeveloperLevel()
{
	return State().developerLevel;
}

void SetDeveloperLevel(int level)
{
	State().developerLevel = level;
}

std::string SetConsoleLogFile(const std::string& path)
{
	auto& state = State();
	std::lock_guard lock(state.writerMutex);
	return state.logFile.Open(path);
}
}

void CoreAddPrintListener(console::PrintListener listener)
{
	console::State().AddListener(std::move(listener));
}

console::PrintFilterEvent* CoreGetPrintFilterEvent()
{
	return &console::State().filterEvent;
}

void CoreSetPrintFunction(console::PrintFunction writer)
{
	auto& state = console::State();
	std::lock_guard lock(state.writerMutex);
	state.writer = std::move(writer);
}

namespace
{
// Set once by the console set-up, before any exit path can read it.
std::atomic<void (*)()> g_consoleReleaseForExit{nullptr};
}

extern "C" KY_EXPORT void CoreFlushConsoleForExit()
{
	using namespace std::chrono;
	auto deadline = steady_clock::now() + milliseconds(500);
	while (console::HasPendingConsoleOutput() && steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(milliseconds(5));
	}
	CoreReleaseConsole();
}

extern "C" KY_EXPORT void CoreSetConsoleReleaseForExit(void (*release)())
{
	g_consoleReleaseForExit.store(release);
}

extern "C" KY_EXPORT void CoreReleaseConsole()
{
	if (auto release = g_consoleReleaseForExit.load())
	{
		release();
	}
}
