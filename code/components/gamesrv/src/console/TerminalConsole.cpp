#include "console/TerminalConsole.h"

#include "console/ConsoleCompletion.h"

#include "CrashHandling.h"
#include "InitFunction.h"
#include "OwnedThread.h"
#include "ServerInstanceBase.h"
#include "Utils.h"
#include "console/ConVar.h"
#include "console/Console.h"
#include "console/ConsoleCommandManager.h"
#include "console/ConsolePendingWork.h"
#include "console/ConsoleRelease.h"

#include <histedit.h>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <fcntl.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace ky
{
namespace
{
constexpr const char* kPrompt = "kez> ";
constexpr int kHistorySize = 1000;

void WriteAll(std::string_view text)
{
	size_t done = 0;
	while (done < text.size())
	{
		ssize_t written = write(STDOUT_FILENO, text.data() + done, text.size() - done);
		if (written < 0 && errno == EINTR)
		{
			continue;
		}
		if (written <= 0)
		{
			return;
		}
		done += static_cast<size_t>(written);
	}
}

// Output that arrives while the prompt is shown waits here; the console
// thread writes it above the prompt from inside the editor's read, where
// redrawing the line is safe.
struct PendingOutput
{
	std::mutex mutex; // guards promptShown and text
	bool promptShown = false;
	std::string text;
	int wakeRead = -1; // console thread's end of the wake-up pipe
	int wakeWrite = -1;
};

PendingOutput& Output()
{
	static PendingOutput output;
	return output;
}

// The part of text up to and including its last line end, taken out of it.
std::string TakeWholeLines(std::string& text)
{
	size_t end = text.rfind('\n');
	if (end == std::string::npos)
	{
		return {};
	}
	std::string lines = text.substr(0, end + 1);
	text.erase(0, end + 1);
	return lines;
}

// The print system's writer: whole lines go straight to the terminal unless
// a prompt is up. A line's start waits for its end even then, since the
// console thread may draw the prompt between one print's pieces.
void WriteConsoleText(std::string_view text)
{
	auto& output = Output();
	std::unique_lock lock(output.mutex);
	output.text.append(text);
	if (!output.promptShown)
	{
		std::string lines = TakeWholeLines(output.text);
		lock.unlock();
		WriteAll(lines);
		return;
	}
	char wake = 1;
	[[maybe_unused]] ssize_t ignored = write(output.wakeWrite, &wake, 1);
}

// Before the prompt is drawn, only whole lines go out; once it is gone, a
// line's start goes too, ahead of what the typed command prints.
void SetPromptShown(bool shown)
{
	auto& output = Output();
	std::string flushed;
	{
		std::lock_guard lock(output.mutex);
		output.promptShown = shown;
		if (shown)
		{
			flushed = TakeWholeLines(output.text);
		}
		else
		{
			flushed.swap(output.text);
		}
	}
	WriteAll(flushed);
}

// The terminal's mode before the editor changed it, put back as the process
// ends; the crash path does that from a signal handler, where tcsetattr is
// safe to call.
struct termios g_savedTerminal;
bool g_terminalSaved = false;

void RestoreTerminal()
{
	if (g_terminalSaved)
	{
		tcsetattr(STDIN_FILENO, TCSANOW, &g_savedTerminal);
	}
}

// Owned by the console thread: every field is touched only there, from the
// loop and from the editor's callbacks.
struct ConsoleState
{
	console::Context* context = nullptr;
	ResourceManager* resources = nullptr;
	std::string historyPath;
	EditLine* editor = nullptr;
	History* history = nullptr;
	bool interrupted = false;
	int interruptCount = 0;
	bool terminal = false;
	std::unique_ptr<ConVar<bool>> disableNonTtyReads;
	// A partly read UTF-8 sequence.
	uint32_t pendingCodePoint = 0;
	int pendingBytes = 0;
	// The owner's stop, and the pipe that wakes a read blocked on the
	// terminal when it comes.
	std::stop_token stop;
	int stopRead = -1;
	int stopWrite = -1;
};

ConsoleState* StateOf(EditLine* editor)
{
	ConsoleState* state = nullptr;
	el_get(editor, EL_CLIENTDATA, &state);
	return state;
}

const char* Prompt(EditLine*)
{
	return kPrompt;
}

// Writes the whole lines that arrived meanwhile above the prompt; a line's
// start waits for its end, so the prompt never splits a line.
void ShowPendingOutput(EditLine* editor)
{
	auto& output = Output();
	char drained[64];
	while (read(output.wakeRead, drained, sizeof(drained)) > 0)
	{
	}
	std::string text;
	{
		std::lock_guard lock(output.mutex);
		text = TakeWholeLines(output.text);
	}
	if (text.empty())
	{
		return;
	}
	WriteAll("\r\033[K");
	WriteAll(text);
	el_set(editor, EL_REFRESH);
}

// The editor's character source: standard input, decoded from UTF-8, with
// queued output shown whenever it arrives.
int ReadCharacter(EditLine* editor, wchar_t* character)
{
	ConsoleState* state = StateOf(editor);
	for (;;)
	{
		pollfd waits[3] = {{STDIN_FILENO, POLLIN, 0}, {state->stopRead, POLLIN, 0}, {Output().wakeRead, POLLIN, 0}};
		if (poll(waits, state->terminal ? 3 : 2, -1) < 0)
		{
			if (errno == EINTR)
			{
				continue;
			}
			return -1;
		}
		if (waits[1].revents & POLLIN)
		{
			return -1;
		}
		if (waits[2].revents & POLLIN)
		{
			ShowPendingOutput(editor);
		}
		if (!(waits[0].revents & (POLLIN | POLLHUP | POLLERR)))
		{
			continue;
		}

		unsigned char byte;
		ssize_t count = read(STDIN_FILENO, &byte, 1);
		if (count < 0 && (errno == EINTR || errno == EAGAIN))
		{
			continue;
		}
		if (count <= 0)
		{
			return count == 0 ? 0 : -1;
		}

		if (state->pendingBytes > 0 && (byte & 0xC0) == 0x80)
		{
			state->pendingCodePoint = (state->pendingCodePoint << 6) | (byte & 0x3F);
			if (--state->pendingBytes > 0)
			{
				continue;
			}
			*character = static_cast<wchar_t>(state->pendingCodePoint);
			return 1;
		}
		state->pendingBytes = 0;
		if (byte >= 0xF0)
		{
			state->pendingCodePoint = byte & 0x07;
			state->pendingBytes = 3;
		}
		else if (byte >= 0xE0)
		{
			state->pendingCodePoint = byte & 0x0F;
			state->pendingBytes = 2;
		}
		else if (byte >= 0xC0)
		{
			state->pendingCodePoint = byte & 0x1F;
			state->pendingBytes = 1;
		}
		else
		{
			*character = static_cast<wchar_t>(byte);
			return 1;
		}
	}
}

unsigned char OnInterruptKey(EditLine* editor, int)
{
	StateOf(editor)->interrupted = true;
	return CC_NEWLINE;
}

unsigned char OnCompleteKey(EditLine* editor, int)
{
	ConsoleState* state = StateOf(editor);
	const LineInfo* line = el_line(editor);
	Completion completion = CompleteConsoleLine({
		std::string_view(line->buffer, static_cast<size_t>(line->cursor - line->buffer)),
		[state](const std::function<void(const std::string&)>& visit) {
			state->context->GetCommandManager()->ForAllCommands(visit);
		},
		[state](const std::function<void(const std::string&)>& visit) {
			state->resources->ForAllResources(
				[&visit](const fwRefContainer<Resource>& resource) { visit(resource->GetName()); });
		},
	});
	if (completion.candidates.empty())
	{
		return CC_REFRESH_BEEP;
	}

	// Extend the word by what every candidate shares.
	const std::string& first = *completion.candidates.begin();
	const std::string& last = *completion.candidates.rbegin();
	size_t shared = 0;
	while (shared < first.size() && shared < last.size() && first[shared] == last[shared])
	{
		++shared;
	}
	if (shared > completion.word.size())
	{
		el_insertstr(editor, first.substr(completion.word.size(), shared - completion.word.size()).c_str());
		return completion.candidates.size() == 1 ? CC_REFRESH : CC_REFRESH_BEEP;
	}
	if (completion.candidates.size() == 1)
	{
		return CC_REFRESH;
	}

	std::string list = "\n";
	for (const std::string& candidate : completion.candidates)
	{
		list += candidate + "  ";
	}
	list += "\n";
	WriteAll(list);
	return CC_REDISPLAY;
}

// History holds typed secrets (`rcon_password`, `sv_licenseKey`), so the
// file is readable by its owner alone.
void SaveHistory(ConsoleState& state)
{
	int descriptor = open(state.historyPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
	if (descriptor < 0)
	{
		return;
	}
	fchmod(descriptor, 0600);
	if (FILE* file = fdopen(descriptor, "w"))
	{
		HistEvent event;
		history(state.history, &event, H_SAVE_FP, file);
		fclose(file);
		return;
	}
	close(descriptor);
}

void SetUpEditor(ConsoleState& state)
{
	state.editor = el_init("QuovanServer", stdin, stdout, stderr);
	el_set(state.editor, EL_CLIENTDATA, &state);
	el_set(state.editor, EL_EDITOR, "emacs");
	el_set(state.editor, EL_SIGNAL, 0);
	el_set(state.editor, EL_PROMPT, &Prompt);
	el_set(state.editor, EL_GETCFN, &ReadCharacter);
	// The interrupt key reaches the editor as a key, also when it is typed
	// between two lines (while a command's output is awaited): then it waits
	// in the terminal's input for the next read, where it counts as one
	// press, instead of becoming a SIGINT that quits at once. A SIGINT from
	// outside still quits the server.
	el_set(state.editor, EL_SETTY, "-d", "-isig", nullptr);
	el_set(state.editor, EL_SETTY, "-x", "-isig", nullptr);
	el_set(state.editor, EL_ADDFN, "ky-interrupt", "Ctrl-C handling", &OnInterruptKey);
	el_set(state.editor, EL_BIND, "^C", "ky-interrupt", nullptr);
	el_set(state.editor, EL_ADDFN, "ky-complete", "Complete command or resource names", &OnCompleteKey);
	el_set(state.editor, EL_BIND, "^I", "ky-complete", nullptr);

	HistEvent event;
	state.history = history_init();
	history(state.history, &event, H_SETSIZE, kHistorySize);
	history(state.history, &event, H_LOAD, state.historyPath.c_str());
	el_set(state.editor, EL_HIST, &history, state.history);
}

// False when the owner stopped the console meanwhile.
bool WaitUntilIdle(ConsoleState& state)
{
	while (state.disableNonTtyReads->GetValue() && !isatty(STDIN_FILENO))
	{
		if (SleepForStopped(state.stop, std::chrono::seconds(1)))
		{
			return false;
		}
	}
	// The prompt comes after the previous command's output.
	while (console::HasPendingWork(state.context))
	{
		if (SleepForStopped(state.stop, std::chrono::milliseconds(25)))
		{
			return false;
		}
	}
	return !state.stop.stop_requested();
}

void QueueLine(ConsoleState& state, const std::string& line)
{
	state.context->AddToBuffer(line);
	state.context->AddToBuffer("\n");
	// A program feeding the server through a pipe (the administration
	// pages' monitor) scrolls back through nothing, and what it sends, the
	// secrets it sets among it, would only sit in the file.
	if (!line.empty() && state.terminal)
	{
		HistEvent event;
		history(state.history, &event, H_ENTER, line.c_str());
		SaveHistory(state);
	}
	state.interruptCount = 0;
}

void RunConsole(ConsoleState* statePointer)
{
	ConsoleState& state = *statePointer;
	SetThreadName(-1, "Console Input");
	CoreInstallAlternateSignalStack();
	while (WaitUntilIdle(state))
	{
		SetPromptShown(state.terminal);
		int count = 0;
		const char* read = el_gets(state.editor, &count);
		SetPromptShown(false);
		if (state.stop.stop_requested())
		{
			return;
		}

		if (std::exchange(state.interrupted, false))
		{
			std::string line = read ? std::string(read, static_cast<size_t>(count)) : std::string();
			if (!line.empty() && line.back() == '\n')
			{
				line.pop_back();
			}
			if (!line.empty())
			{
				WriteAll("^C\r\n");
				continue;
			}
			WriteAll("\r\n");
			if (++state.interruptCount < 2)
			{
				WriteAll("Press Ctrl-C again (or type `quit`) to exit.\n");
				continue;
			}
			break;
		}
		if (!read || count <= 0)
		{
			// A service started with its input closed keeps running; only an
			// operator's terminal going away ends the server.
			if (!state.terminal)
			{
				return;
			}
			break;
		}

		std::string line(read, static_cast<size_t>(count));
		while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
		{
			line.pop_back();
		}
		QueueLine(state, line);
	}
	state.context->AddToBuffer("quit \"Ctrl-C pressed in server console.\"\n");
}
}

void StartTerminalConsole(console::Context* context, ResourceManager* resources, const std::string& rootPath)
{
	// One console for the process: the terminal has one reader.
	static ConsoleState* state = nullptr;
	if (state)
	{
		return;
	}
	state = new ConsoleState();
	state->context = context;
	state->resources = resources;
	state->historyPath = rootPath + "/.replxx_history";
	state->terminal = isatty(STDIN_FILENO) != 0;
	state->disableNonTtyReads = std::make_unique<ConVar<bool>>(context, "con_disableNonTTYReads", ConVar_None, false);

	if (state->terminal)
	{
		if (tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0)
		{
			g_terminalSaved = true;
			CoreSetConsoleReleaseForExit(&RestoreTerminal);
		}
		int pipeEnds[2];
		if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) == 0)
		{
			Output().wakeRead = pipeEnds[0];
			Output().wakeWrite = pipeEnds[1];
			CoreSetPrintFunction(&WriteConsoleText);
		}
	}
	int stopEnds[2];
	if (pipe2(stopEnds, O_CLOEXEC | O_NONBLOCK) != 0)
	{
		console::PrintError("gamesrv", "The terminal console cannot start: %s\n", std::strerror(errno));
		return;
	}
	state->stopRead = stopEnds[0];
	state->stopWrite = stopEnds[1];
	std::setlocale(LC_CTYPE, "C.UTF-8");
	SetUpEditor(*state);

	// Process-wide, like the terminal it reads; made after the statics it
	// uses, so that at exit it is woken, stopped and joined before they go.
	static OwnedThread thread([state](std::stop_token stop) {
		state->stop = stop;
		std::stop_callback wake(stop, [state] { (void)!write(state->stopWrite, "x", 1); });
		RunConsole(state);
	});
}

namespace
{
InitFunction startWithInstances([] {
	ServerInstanceBase::OnServerCreate.Connect(
		[](ServerInstanceBase* instance) {
			instance->OnConfigurationDone.Connect(
				[instance] {
					StartTerminalConsole(instance->GetComponent<console::Context>().GetRef(),
					                     instance->GetComponent<ResourceManager>().GetRef(), instance->GetRootPath());
					return true;
				},
				9999);
			return true;
		},
		0);
});
}
}
