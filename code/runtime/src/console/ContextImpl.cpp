/*
 * Runs console text for one context and saves its variables. Text is queued in m_buffer, while
 * m_pieces records which file and line each stretch came from; the piece lengths must add up to
 * the buffer's length, so both change together under m_bufferMutex. ExecuteBuffer cuts commands
 * off the front, pairs each with its source and hands it to the command manager, until a `wait`
 * sets a deadline that holds later calls back. Changed variables report their flags here, and the
 * Archive bit among them decides whether SaveConfigurationIfNeeded writes.
 */
#include "ContextImpl.h"

#include "CommandBuffer.h"

#include "console/CommandSource.h"
#include "console/Console.h"
#include "console/ConsolePendingWork.h"
#include "console/SecretSettings.h"
#include "console/SecretValues.h"
#include "console/Tokenizer.h"
#include "se/Security.h"

#include <atomic>
#include <chrono>
#include <set>

namespace console
{
namespace
{
// The installed settings writer; not owned.
std::atomic<::ConsoleWriter*> g_writer{nullptr};

// Process-wide, shared by every context.
std::atomic<int64_t> g_lastVariablePoll{0};
std::atomic<bool> g_savedOnce{false};

int64_t SteadyMilliseconds()
{
	using namespace std::chrono;
	return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SteadyNanoseconds()
{
	using namespace std::chrono;
	return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}
}

ConsoleManagers::~ConsoleManagers()
{
	// The commands go before the command manager they were made with, and so does the variable
	// manager, whose own commands are registered there.
	waitCommand.reset();
	cmdlistCommand.reset();
	variableManager.reset();
	commandManager.reset();
}

ContextImpl::ContextImpl(Context* parent) : m_parent(parent), m_managers(std::make_unique<ConsoleManagers>())
{
	// The variable manager registers its commands in the command manager,
	// which must exist by then.
	m_managers->commandManager = std::make_unique<ConsoleCommandManager>(this);
	m_managers->variableManager = std::make_unique<ConsoleVariableManager>(this);

	m_managers->cmdlistCommand =
		std::make_shared<ConsoleCommand>(m_managers->commandManager.get(), "cmdlist", [this]() { ListCommands(); });
	m_managers->waitCommand =
		std::make_shared<ConsoleCommand>(m_managers->commandManager.get(), "wait", [this](int milliseconds) {
			int64_t deadline = m_managers->waitDeadline.load();
			// Waits add up: at 10000 ms `wait 500` sets 10500, and a `wait 250` run before that
			// deadline is cleared moves it to 10750.
			m_managers->waitDeadline = (deadline == 0 ? SteadyMilliseconds() : deadline) + milliseconds;
		});
}

ContextImpl::~ContextImpl()
{
	m_managers.reset();
}

void ContextImpl::ExecuteSingleCommand(const std::string& line)
{
	m_managers->commandManager->Invoke(line, std::string{});
}

// Takes words that are already split, so quotes or semicolons inside an argument are not read
// again. The manager's raw command line is not set on this path.
void ContextImpl::ExecuteSingleCommandDirect(const ProgramArguments& arguments)
{
	if (arguments.Count() == 0)
	{
		return;
	}
	std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
	m_managers->commandManager->Invoke(arguments[0], ProgramArguments(std::move(rest)), std::string{});
}

void ContextImpl::AddToBuffer(const std::string& text)
{
	std::lock_guard lock(m_bufferMutex);
	m_buffer += text;
	// Text without a file joins a last piece that has none either; after a file's piece it needs
	// its own, or it would be reported under that file's name.
	if (!m_pieces.empty() && m_pieces.back().file.empty())
	{
		m_pieces.back().length += text.size();
	}
	else
	{
		m_pieces.push_back({text.size(), {}, 0});
	}
}

void ContextImpl::AddFileToBuffer(const std::string& text, const std::string& fileName)
{
	// Looks for the header at the start of the text or of a line. The text is refused whole,
	// before any of it reaches the buffer.
	if (text.starts_with("-----BEGIN ") || text.find("\n-----BEGIN ") != std::string::npos)
	{
		ConfigurationError("cmd", "%s holds a key or a certificate, not commands: nothing of it runs.\n", fileName);
		return;
	}
	std::lock_guard lock(m_bufferMutex);
	m_buffer += text;
	// Each file gets its own piece, even when the same file is added twice, because its lines
	// count from 1 again.
	m_pieces.push_back({text.size(), fileName, 1});
}

void ContextImpl::ExecuteBuffer()
{
	std::atomic<int64_t>& deadline = m_managers->waitDeadline;
	if (int64_t until = deadline.load(); until != 0)
	{
		// The deadline is in milliseconds and the clock in nanoseconds: 10500 holds the buffer up
		// to and including 10500000000 ns.
		if (SteadyNanoseconds() <= until * 1'000'000)
		{
			return;
		}
		// Back to 0, so that the next `wait` counts from the current time and not from this past
		// deadline.
		deadline = 0;
	}

	std::vector<internal::CutCommand> commands;
	std::vector<CommandSource> sources;
	{
		// The lock covers the cutting only. Commands run without it, so one of them may add text
		// or call ExecuteBuffer itself.
		std::lock_guard lock(m_bufferMutex);
		auto cut = internal::CutBufferCommands(m_buffer);
		commands = std::move(cut.commands);
		// Must come before the erase, since it reads the buffer at the commands' offsets.
		sources = TakeSources(commands, cut.consumed);
		m_buffer.erase(0, cut.consumed);
		// Raised under the same lock that empties the buffer, so HasPendingWork cannot see the
		// commands in neither place. It is a count because calls can nest.
		++m_executing;
	}
	struct ExecutingCount
	{
		std::atomic<int>& count;
		// A destructor lowers the count even when a command throws.
		~ExecutingCount() { --count; }
	} executing{m_executing};

	for (size_t i = 0; i < commands.size(); ++i)
	{
		ScopedCommandSource source(sources[i].file.empty() ? nullptr : &sources[i]);
		if (commands[i].openQuote)
		{
			WarnOpenQuote(commands[i].text, !sources[i].file.empty());
		}
		ExecuteSingleCommand(commands[i].text);
	}
}

void ContextImpl::WarnOpenQuote(const std::string& command, bool fromFile)
{
	// The line is shown with its secrets hidden. A file's line is shown only
	// when it starts with a command: an executed file may be anything the
	// server can read, and such a line would be shown whole.
	ProgramArguments words = Tokenize(command);
	bool known = words.Count() > 0 && (GetCommandManager()->HasCommand(words[0]) ||
	                                   (m_parent && m_parent->GetCommandManager()->HasCommand(words[0])));
	if (fromFile && !known)
	{
		ConfigurationWarning("cmd", "A closing double quote is missing in this line.\n");
		return;
	}
	ConfigurationWarning("cmd", "A closing double quote is missing in: %s\n",
	                     HideSecretValues(command, "********"));
}

std::vector<CommandSource> ContextImpl::TakeSources(const std::vector<internal::CutCommand>& commands, size_t consumed)
{
	// One walk over the consumed bytes: each command's line is the line of
	// its piece plus the line breaks before it inside that piece.
	std::vector<CommandSource> sources;
	sources.reserve(commands.size());
	size_t pieceStart = 0;
	size_t counted = 0;
	auto piece = m_pieces.begin();
	int line = piece == m_pieces.end() ? 0 : piece->line;
	auto advanceTo = [&](size_t offset) {
		// Leaves finished pieces behind, empty ones included, without counting the rest of their
		// lines: the next piece brings its own starting line.
		while (piece != m_pieces.end() && offset >= pieceStart + piece->length)
		{
			pieceStart += piece->length;
			counted = pieceStart;
			++piece;
			line = piece == m_pieces.end() ? 0 : piece->line;
		}
		for (; counted < offset; ++counted)
		{
			// Only '\n' counts, so "\r\n" is one line although the cutter breaks at both
			// characters.
			line += m_buffer[counted] == '\n' ? 1 : 0;
		}
	};
	for (const auto& command : commands)
	{
		advanceTo(command.offset);
		sources.push_back(piece == m_pieces.end() ? CommandSource{} : CommandSource{piece->file, line});
	}
	advanceTo(consumed);

	// The pieces now start where the buffer will.
	m_pieces.erase(m_pieces.begin(), piece);
	if (piece = m_pieces.begin(); piece != m_pieces.end())
	{
		piece->length -= consumed - pieceStart;
		piece->line = line;
	}
	return sources;
}

void ContextImpl::SaveConfiguration(const std::string& path)
{
	::ConsoleWriter* writer = g_writer.load();
	if (!writer)
	{
		return;
	}
	int64_t handle = writer->Open(path);
	if (handle == -1)
	{
		return;
	}

	LineWriter writeLine = [writer, handle](const std::string& line) {
		std::string text = line + "\r\n";
		writer->Write(handle, text.data(), text.size());
	};
	writeLine("// generated by Halvard");
	// Lines from the event's listeners come before the variables in the file.
	OnSaveConfiguration(writeLine);
	m_managers->variableManager->SaveConfiguration(writeLine);
	writer->Close(handle);
}

void ContextImpl::SaveConfigurationIfNeeded(const std::string& path)
{
	int64_t now = SteadyMilliseconds();
	if (now - g_lastVariablePoll.load() > 2500)
	{
		// Runs before the Archive test below, so a change noticed here can still be saved by this
		// same call. The mask -1 includes variables without flags.
		m_managers->variableManager->ForAllVariables(
			[](const std::string&, int, const ConsoleVariableManager::EntryPtr& entry) {
				entry->SyncFromBoundVariable();
			},
			-1);
		g_lastVariablePoll = now;
	}

	// The first save happens even when nothing has changed; after it, a reported Archive bit is
	// needed.
	if (g_savedOnce && (m_modifiedFlags & ConVar_Archive) == 0)
	{
		return;
	}

	console::DPrintf("cmd", "Saving configuration to %s...\n", path);
	SaveConfiguration(path);
	g_savedOnce = true;
	// Clears only the Archive bit; other reported bits stay set.
	m_modifiedFlags &= ~static_cast<uint32_t>(ConVar_Archive);
}

void ContextImpl::SetVariableModifiedFlags(uint32_t flags)
{
	m_modifiedFlags |= flags;
}

bool ContextImpl::HasPendingOutput()
{
	return console::HasPendingConsoleOutput();
}

bool ContextImpl::HasPendingWork()
{
	{
		std::lock_guard lock(m_bufferMutex);
		if (!m_buffer.empty() || m_executing > 0)
		{
			return true;
		}
	}
	// Read after the count: a `wait` that ran sets its deadline before its
	// ExecuteBuffer call ends.
	return m_managers->waitDeadline != 0 || HasPendingOutput();
}

// Every context is a ContextImpl: CreateContext and GetDefaultContext make
// no other kind.
bool HasPendingWork(Context* context)
{
	return static_cast<ContextImpl*>(context)->HasPendingWork();
}

ConsoleCommandManager* ContextImpl::GetCommandManager()
{
	return m_managers->commandManager.get();
}

ConsoleVariableManager* ContextImpl::GetVariableManager()
{
	return m_managers->variableManager.get();
}

Context* ContextImpl::GetParent()
{
	return m_parent;
}

void ContextImpl::ListCommands()
{
	// A name with several handlers, or one known to both this context and its parent, is listed
	// once.
	std::set<std::string, IgnoreCaseLess> names;
	auto collect = [&names](const std::string& name) { names.insert(name); };
	// The callback runs under the command table's lock, so it only collects; privilege checks and
	// printing wait until the lock is free.
	GetCommandManager()->ForAllCommands(std::function<void(const std::string&)>(collect));
	if (m_parent)
	{
		m_parent->GetCommandManager()->ForAllCommands(std::function<void(const std::string&)>(collect));
	}

	se::Context* security = seGetCurrentContext();
	for (const auto& name : names)
	{
		if (!security->CheckPrivilege(se::Object{"command." + name}))
		{
			continue;
		}

		// This context's variable hides one of the same name in the parent. A name with no
		// variable in either is printed as a plain command.
		auto entry = GetVariableManager()->FindEntryRaw(name);
		if (!entry && m_parent)
		{
			entry = m_parent->GetVariableManager()->FindEntryRaw(name);
		}
		if (entry)
		{
			console::Printf("CmdSystem", "%s = %s^7\n", name, ShownSettingValue(name, entry->GetValueString()));
		}
		else
		{
			console::Printf("CmdSystem", "%s\n", name);
		}
	}
}

void SetConsoleWriter(::ConsoleWriter* writer)
{
	g_writer = writer;
}
}
