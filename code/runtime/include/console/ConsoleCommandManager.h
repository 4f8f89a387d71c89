#pragma once

// The table of one console context's commands. One name may carry several
// handlers; they are tried in registration order until one accepts the call.
// Every call is checked against the calling thread's principals on the
// object "command.<name>" before any handler runs.

#include "KyExport.h"
#include "Registry.h"
#include "console/IgnoreCase.h"
#include "console/ProgramArguments.h"
#include "fwEvent.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace console
{
class Context;

struct CommandMetadata
{
	std::string name;
	uint64_t arity;
};
}

// Returns true when it accepted the call; otherwise it says why in the
// context's errorBuffer.
using ConsoleCommandFunction = std::function<bool(ConsoleExecutionContext& context)>;

class KY_EXPORT ConsoleCommandManager
{
public:
	explicit ConsoleCommandManager(console::Context* context);
	virtual ~ConsoleCommandManager();

	ConsoleCommandManager(const ConsoleCommandManager&) = delete;
	ConsoleCommandManager& operator=(const ConsoleCommandManager&) = delete;

	virtual int Register(const std::string& name, const ConsoleCommandFunction& function, uint64_t arity = 0);

	// An unknown token does nothing.
	virtual void Unregister(int token);

	virtual void Invoke(const std::string& name, const ProgramArguments& arguments,
	                    const std::string& executionContext = {});

	// Tokenizes the line; the first word names the command.
	virtual void Invoke(const std::string& commandLine, const std::string& executionContext = {});

	// Both walks hold the table's shared lock: the callback must not register
	// or unregister commands of this manager.
	virtual void ForAllCommands(const std::function<void(const std::string& name)>& callback);
	virtual void ForAllCommands(const std::function<void(const console::CommandMetadata& metadata)>& callback);

	virtual bool HasCommand(const std::string& name);

	// The line being run through the line form of Invoke; empty otherwise.
	virtual const std::string& GetRawCommand();

	console::Context* GetContext() const { return m_context; }

	// Unknown names: a handler returning false marks the command as handled.
	fwEvent<const std::string&, const ProgramArguments&, const std::string&> FallbackEvent;

	// Refused calls: a handler returning false suppresses the refusal text.
	fwEvent<std::string_view> AccessDeniedEvent;

private:
	struct Entry
	{
		std::string name;
		ConsoleCommandFunction function;
		int token;
		uint64_t arity;
	};

	console::Context* m_context;

	// Guards m_entries: exclusive for Register/Unregister, shared for lookups.
	// Handlers never run while it is held.
	std::shared_mutex m_mutex;
	std::multimap<std::string, Entry, IgnoreCaseLess> m_entries;

	// Describes the line of the one thread that executes lines in this
	// manager; concurrent line execution on one manager is not supported.
	std::string m_rawCommand;

	std::atomic<int> m_nextToken{0};
};

DECLARE_INSTANCE_TYPE(ConsoleCommandManager);
