// The variable table. Entries replaced or removed here are released only
// after the lock is dropped: the last release of an entry unregisters its
// commands, which is nothing to do while holding this table's lock.

#include "console/ConsoleVariableManager.h"

#include "BuiltinVariableCommands.h"
#include "SavedSettingLine.h"

#include "console/ConsoleContext.h"

#include <mutex>
#include <optional>
#include <vector>

// Words come in table order, each with a trailing space: Archive and ReadOnly together give
// "Archive ReadOnly ". Bits without a row in the table are left out, and flags of 0 give an empty
// text.
std::string ConsoleVariableFlagsText(int flags)
{
	static constexpr std::pair<int, const char*> kWords[] = {
		{ConVar_Archive, "Archive "},       {ConVar_Modified, "Modified "},
		{ConVar_ServerInfo, "ServerInfo "}, {ConVar_Replicated, "Replicated "},
		{ConVar_ReadOnly, "ReadOnly "},     {ConVar_Internal, "Internal "},
		{ConVar_ScriptRestricted, "ScriptRestricted "},
	};

	std::string text;
	for (const auto& [bit, word] : kWords)
	{
		if (flags & bit)
		{
			text += word;
		}
	}
	return text;
}

ConsoleVariableManager::ConsoleVariableManager(console::Context* context)
	: m_context(context), m_builtinCommands(std::make_unique<console::internal::BuiltinVariableCommands>(this))
{
}

ConsoleVariableManager::~ConsoleVariableManager()
{
	decltype(m_entries) records;
	{
		std::unique_lock lock(m_mutex);
		records.swap(m_entries);
	}
	// Entries go before the `set` family and while the other members are still alive. Should a
	// release call back into this manager, it finds an empty table and a free lock.
	records.clear();
	m_builtinCommands.reset();
}

// The newest registration of a name wins, and its token is the one that removes it.
int ConsoleVariableManager::Register(const std::string& name, int flags, const EntryPtr& entry)
{
	std::optional<Record> replaced;
	int token;
	{
		std::unique_lock lock(m_mutex);
		token = m_nextToken.fetch_add(1);
		if (auto it = m_entries.find(name); it != m_entries.end())
		{
			replaced = std::move(it->second);
			// Erased first because emplace leaves an existing key and its record as they are.
			m_entries.erase(it);
		}
		// The flags are stored twice: the first copy changes with the flag methods below, the
		// second stays as registered and is what GetEntryDefaultFlags returns.
		m_entries.emplace(name, Record{name, flags, flags, entry, token});
	}
	return token;
}

void ConsoleVariableManager::Unregister(const std::string& name)
{
	std::optional<Record> removed;
	{
		std::unique_lock lock(m_mutex);
		// The stored name must match exactly as well, so a lookup that finds a record spelled
		// differently removes nothing.
		if (auto it = m_entries.find(name); it != m_entries.end() && it->second.name == name)
		{
			removed = std::move(it->second);
			m_entries.erase(it);
		}
	}
}

// A token stands for one registration, not for a name. If the name has been registered again
// since, the old token matches no record and the newer entry stays. The table is not ordered by
// token, hence the walk.
void ConsoleVariableManager::Unregister(int token)
{
	std::optional<Record> removed;
	{
		std::unique_lock lock(m_mutex);
		for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
		{
			if (it->second.token == token)
			{
				removed = std::move(it->second);
				m_entries.erase(it);
				break;
			}
		}
	}
}

ConsoleVariableManager::EntryPtr ConsoleVariableManager::FindEntryRaw(const std::string& name)
{
	std::shared_lock lock(m_mutex);
	auto it = m_entries.find(name);
	return it != m_entries.end() ? it->second.entry : EntryPtr{};
}

void ConsoleVariableManager::AddEntryFlags(const std::string& name, int flags)
{
	int result;
	{
		std::unique_lock lock(m_mutex);
		auto it = m_entries.find(name);
		if (it == m_entries.end())
		{
			return;
		}
		it->second.flags |= flags;
		result = it->second.flags;
	}
	// Called after the lock is dropped, with all the flags the variable now has, not just the
	// added ones. Adding Modified to an Archive variable thus reports Archive too, and that bit is
	// what makes the context save its configuration; an unknown name reports nothing.
	m_context->SetVariableModifiedFlags(static_cast<uint32_t>(result));
}

void ConsoleVariableManager::SetAsCommand(const std::string& name, const std::string& value, int flags)
{
	m_builtinCommands->SetOrCreate(name, value, flags, console::internal::SetCaller::Program);
}

bool ConsoleVariableManager::IsMadeBySet(const std::string& name)
{
	// Only the `set` family registers with Modified among the first flags.
	return (GetEntryDefaultFlags(name) & ConVar_Modified) != 0;
}

namespace internal
{
void WarnReadInexactly(const std::string& name, const std::string& typeName, const std::string& text,
                       const std::string& taken)
{
	console::ConfigurationWarning("cmd", "%s takes a value of type %s: \"%s\" is read as \"%s\" (help %s describes it).\n",
	                              name, typeName, console::ShownSettingValue(name, text),
	                              console::ShownSettingValue(name, taken), name);
}

void WarnReadOnlyKept(const std::string& name, const std::string& kept, const std::string& text)
{
	console::ConfigurationWarning("cmd", "'%s' is read only and keeps \"%s\": \"%s\" is not taken. It takes a value "
	                                     "only from `+set` on the command line or from a `set` in the configuration "
	                                     "before the server starts.\n",
	                              name, console::ShownSettingValue(name, kept), console::ShownSettingValue(name, text));
}
}

// Like AddEntryFlags, but the context is not told, so the new flags alone do not cause a save.
void ConsoleVariableManager::AddEntryFlagsUnreported(const std::string& name, int flags)
{
	std::unique_lock lock(m_mutex);
	if (auto it = m_entries.find(name); it != m_entries.end())
	{
		it->second.flags |= flags;
	}
}

void ConsoleVariableManager::RemoveEntryFlags(const std::string& name, int flags)
{
	std::unique_lock lock(m_mutex);
	if (auto it = m_entries.find(name); it != m_entries.end())
	{
		it->second.flags &= ~flags;
	}
}

int ConsoleVariableManager::GetEntryFlags(const std::string& name)
{
	std::shared_lock lock(m_mutex);
	auto it = m_entries.find(name);
	// 0 means an unknown name as well as a variable without flags.
	return it != m_entries.end() ? it->second.flags : 0;
}

int ConsoleVariableManager::GetEntryDefaultFlags(const std::string& name)
{
	std::shared_lock lock(m_mutex);
	auto it = m_entries.find(name);
	return it != m_entries.end() ? it->second.defaultFlags : 0;
}

// Matching records are copied under the lock and visited after it is dropped, so the callback may
// register, remove or change variables. It sees the names and flags as they were at the copy, and
// may still be handed an entry that has been removed since.
void ConsoleVariableManager::ForAllVariables(const VariableCallback& callback, int mask)
{
	struct Visit
	{
		std::string name;
		int flags;
		EntryPtr entry;
	};

	std::vector<Visit> visits;
	{
		std::unique_lock lock(m_mutex);
		for (const auto& [key, record] : m_entries)
		{
			// A mask selects variables that have at least one of its bits. A variable with flags 0
			// shares no bit with any mask, so -1, meaning every variable, needs the second test.
			if ((record.flags & mask) != 0 || (mask == -1 && record.flags == 0))
			{
				visits.push_back({record.name, record.flags, record.entry});
			}
		}
	}
	for (const auto& visit : visits)
	{
		callback(visit.name, visit.flags, visit.entry);
	}
}

void ConsoleVariableManager::SaveConfiguration(const std::function<void(const std::string& line)>& writer)
{
	ForAllVariables(
		[&](const std::string& name, int flags, const EntryPtr& entry) {
			// A replicated variable is saved with its kept value, which is asked for separately
			// from the current one.
			std::string value = (flags & ConVar_Replicated) ? entry->GetKeptValue() : entry->GetValueString();
			writer(console::internal::FormatSavedSettingLine(name, value));
		},
		ConVar_Archive);
}

void ConsoleVariableManager::NotifyChanged(const std::string& name)
{
	// The flag comes before the event, so listeners already find the variable marked Modified.
	AddEntryFlags(name, ConVar_Modified);
	OnConVarModified(name);
}
