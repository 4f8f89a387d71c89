// Command lookup and invocation. The table's lock is held only to find and
// copy a name's handlers; handlers run without it, so they may register and
// unregister commands, their own included.

#include "console/ConsoleCommandManager.h"

#include "console/CommandSource.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/Tokenizer.h"
#include "se/Security.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

namespace
{
// A word a command could be named: what a typo in a configuration file
// looks like. A line of some other file (a password list, a key) starts
// with a word that is none.
bool LooksLikeCommandName(std::string_view word)
{
	constexpr size_t kLongestName = 64;
	return !word.empty() && word.size() <= kLongestName && std::ranges::all_of(word, [](char ch) {
		return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_' || ch == '.' || ch == '-' || ch == '+';
	});
}
}

ConsoleCommandManager::ConsoleCommandManager(console::Context* context) : m_context(context)
{
}

ConsoleCommandManager::~ConsoleCommandManager() = default;

int ConsoleCommandManager::Register(const std::string& name, const ConsoleCommandFunction& function, uint64_t arity)
{
	std::unique_lock lock(m_mutex);
	int token = m_nextToken.fetch_add(1);
	// A multimap inserts after the entries of an equal name, which keeps the
	// registration order of one name's handlers.
	m_entries.emplace(name, Entry{name, function, token, arity});
	return token;
}

void ConsoleCommandManager::Unregister(int token)
{
	std::unique_lock lock(m_mutex);
	for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
	{
		if (it->second.token == token)
		{
			m_entries.erase(it);
			return;
		}
	}
}

void ConsoleCommandManager::Invoke(const std::string& name, const ProgramArguments& arguments,
                                   const std::string& executionContext)
{
	std::vector<ConsoleCommandFunction> functions;
	{
		std::shared_lock lock(m_mutex);
		auto [first, last] = m_entries.equal_range(name);
		for (auto it = first; it != last; ++it)
		{
			functions.push_back(it->second.function);
		}
	}

	if (functions.empty())
	{
		if (!FallbackEvent(name, arguments, executionContext))
		{
			return;
		}
		if (console::Context* parent = m_context ? m_context->GetParent() : nullptr)
		{
			ConsoleCommandManager* parentManager = parent->GetCommandManager();
			parentManager->m_rawCommand = m_rawCommand;
			parentManager->Invoke(name, arguments, executionContext);
			return;
		}
		if (!executionContext.empty())
		{
			return;
		}
		// The first configuration pass leaves the report to the full pass. An
		// executed file may be anything the server can read, and one word
		// alone on a line may be all of it (a token, a password): a file's
		// line is named by its place, and by its first word only when that
		// could be a command's name and more of the line follows.
		const console::CommandSource* source = console::GetCurrentCommandSource();
		if (source && !source->file.empty() && (arguments.Count() == 0 || !LooksLikeCommandName(name)))
		{
			console::ConfigurationNotice("cmd", "No such command (the line is not shown: an executed file may hold "
			                                    "anything).\n");
			return;
		}
		console::ConfigurationNotice("cmd", "No such command %s.\n", name);
		return;
	}

	// The object carries the name as the caller spelled it.
	if (!seGetCurrentContext()->CheckPrivilege(se::Object{"command." + name}))
	{
		if (!AccessDeniedEvent(name))
		{
			return;
		}
		console::Printf("cmd", "Access denied for command %s.\n", name);
		return;
	}

	ConsoleExecutionContext context(arguments, executionContext);
	for (auto& function : functions)
	{
		context.errorBuffer.str({});
		context.errorBuffer.clear();
		if (function(context))
		{
			return;
		}
	}
	console::ConfigurationNotice("cmd", "%s", context.errorBuffer.str());
}

void ConsoleCommandManager::Invoke(const std::string& commandLine, const std::string& executionContext)
{
	ProgramArguments words = console::Tokenize(commandLine);
	if (words.Count() == 0)
	{
		return;
	}

	std::vector<std::string> rest(words.begin() + 1, words.end());
	m_rawCommand = commandLine;
	Invoke(words[0], ProgramArguments(std::move(rest)), executionContext);
	m_rawCommand.clear();
}

void ConsoleCommandManager::ForAllCommands(const std::function<void(const std::string& name)>& callback)
{
	std::shared_lock lock(m_mutex);
	for (const auto& [key, entry] : m_entries)
	{
		callback(entry.name);
	}
}

void ConsoleCommandManager::ForAllCommands(
	const std::function<void(const console::CommandMetadata& metadata)>& callback)
{
	std::shared_lock lock(m_mutex);
	for (const auto& [key, entry] : m_entries)
	{
		callback(console::CommandMetadata{entry.name, entry.arity});
	}
}

bool ConsoleCommandManager::HasCommand(const std::string& name)
{
	std::shared_lock lock(m_mutex);
	return m_entries.find(name) != m_entries.end();
}

const std::string& ConsoleCommandManager::GetRawCommand()
{
	return m_rawCommand;
}
