#pragma once

// The table of one console context's variables. A variable's value lives in
// a shared entry (internal::ConsoleVariableEntry<T>), which also registers
// two commands under the variable's name: the bare name prints a
// description, the name and one value sets it. Values cross between types
// as text, with the conversions of ConsoleArgumentType.

#include "KyExport.h"
#include "Registry.h"
#include "console/CommandSource.h"
#include "console/Console.h"
#include "console/ConsoleArgumentType.h"
#include "console/ConsoleCommand.h"
#include "console/IgnoreCase.h"
#include "console/SecretSettings.h"
#include "fwEvent.h"

#include <atomic>
#include <concepts>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

enum ConsoleVariableFlags : int
{
	ConVar_None = 0,
	ConVar_Archive = 0x1,
	ConVar_Modified = 0x2,
	ConVar_ServerInfo = 0x4,
	ConVar_Replicated = 0x8,
	ConVar_ReadOnly = 0x10,
	// Carried by `developer`; no word and no behaviour of its own.
	ConVar_UserPref = 0x20,
	ConVar_Internal = 0x40,
	ConVar_ScriptRestricted = 0x80,
};

// The words of the set bits, each followed by one blank ("Archive Modified ").
KY_EXPORT std::string ConsoleVariableFlagsText(int flags);

namespace internal
{
// Entries are owned through shared references that know the concrete type.
class ConsoleVariableEntryBase
{
public:
	virtual std::string GetValueString() = 0;
	virtual bool SetValueString(const std::string& value) = 0;
	// The value kept by KeepCurrentValue (saved for replicated variables).
	virtual std::string GetKeptValue() = 0;
	virtual void KeepCurrentValue() = 0;
	virtual void SyncFromBoundVariable() = 0;
	// Whether the text converts to the variable's type.
	virtual bool AcceptsText(const std::string& value) = 0;
	// Whether it converts as written, nothing of it dropped (12abc to an
	// int, on to a bool do not).
	virtual bool ReadsExactly(const std::string& value) = 0;
	// The value the text converts to, as the variable prints it; empty when
	// it does not convert.
	virtual std::optional<std::string> Reading(const std::string& value) = 0;
	// The type's printable name ("int", "bool", "string", ...).
	virtual std::string GetTypeName() = 0;
	virtual std::string GetDefaultValueString() = 0;

protected:
	~ConsoleVariableEntryBase() = default;
};

template<typename T>
class ConsoleVariableEntry;
}

namespace console::internal
{
struct BuiltinVariableCommands;
}

class KY_EXPORT ConsoleVariableManager
{
public:
	using EntryPtr = std::shared_ptr<internal::ConsoleVariableEntryBase>;
	using VariableCallback = std::function<void(const std::string& name, int flags, const EntryPtr& entry)>;

	explicit ConsoleVariableManager(console::Context* context);
	virtual ~ConsoleVariableManager();

	ConsoleVariableManager(const ConsoleVariableManager&) = delete;
	ConsoleVariableManager& operator=(const ConsoleVariableManager&) = delete;

	// Replaces any variable of that name, whatever its type.
	virtual int Register(const std::string& name, int flags, const EntryPtr& entry);

	// By name: exact spelling only. By token: an unknown token does nothing.
	virtual void Unregister(const std::string& name);
	virtual void Unregister(int token);

	virtual EntryPtr FindEntryRaw(const std::string& name);

	// Reports the resulting flags to the owning context.
	virtual void AddEntryFlags(const std::string& name, int flags);
	virtual void RemoveEntryFlags(const std::string& name, int flags);
	virtual int GetEntryFlags(const std::string& name);
	virtual int GetEntryDefaultFlags(const std::string& name);

	// Visits variables sharing a bit with the mask (-1: every variable), in
	// name order, after the lock is released: callbacks may use the manager.
	virtual void ForAllVariables(const VariableCallback& callback, int mask = -1);

	// Hands one `seta` line per archived variable to the writer.
	virtual void SaveConfiguration(const std::function<void(const std::string& line)>& writer);

	// An existing entry of type T is returned as it is; an entry of another
	// type hands its value as text to a new typed entry. Registers nothing.
	template<typename T>
	std::shared_ptr<internal::ConsoleVariableEntry<T>> CreateEntry(const std::string& name, const T& defaultValue);

	// Marks the variable Modified and runs OnConVarModified.
	void NotifyChanged(const std::string& name);

	// Whether the variable was made by the `set` family rather than
	// declared by a component (false for a name there is none of).
	bool IsMadeBySet(const std::string& name);

	// What `set` does with that name and value, with the flags `seta`,
	// `sets` or `setr` add: a variable's own refusals (ReadOnly, Internal,
	// a value it cannot take) print as the command's do, and an unknown name
	// becomes a text variable. For callers that set a value without a
	// command line, such as a script.
	void SetAsCommand(const std::string& name, const std::string& value, int flags);

	console::Context* GetParentContext() const { return m_context; }

	// While true, refusals because of ReadOnly are silent; the server's start
	// sets it while it runs the command-line commands.
	std::atomic<bool> silentReadOnly{false};

	// Whether the variable is read only (not internal) while its refusals
	// are silent: a line asking it for another value than it keeps is then
	// told so (WarnReadOnlyKept) rather than refused in silence.
	bool KeepsReadOnlyQuietly(const std::string& name)
	{
		int flags = GetEntryFlags(name);
		return (flags & ConVar_ReadOnly) && !(flags & ConVar_Internal) && silentReadOnly;
	}

	// A handler returning false stops the chain.
	fwEvent<const std::string&> OnConVarModified;

private:
	friend struct console::internal::BuiltinVariableCommands;

	// The `set` family adds its flags without reporting them to the context.
	void AddEntryFlagsUnreported(const std::string& name, int flags);

	struct Record
	{
		std::string name;
		int defaultFlags;
		int flags;
		EntryPtr entry;
		int token;
	};

	console::Context* m_context;

	// Guards m_entries. Entries themselves are not locked: whoever holds one
	// reads and writes its value.
	std::shared_mutex m_mutex;
	std::map<std::string, Record, IgnoreCaseLess> m_entries;
	std::atomic<int> m_nextToken{0};

	std::unique_ptr<console::internal::BuiltinVariableCommands> m_builtinCommands;
};

DECLARE_INSTANCE_TYPE(ConsoleVariableManager);

namespace internal
{
// After a value was stored from a text that did not read as written: a
// warning naming the value taken (and the configuration line).
KY_EXPORT void WarnReadInexactly(const std::string& name, const std::string& typeName, const std::string& text,
                                   const std::string& taken);

// While the configuration runs again (read-only refusals silent), a line
// that asks a read-only setting for another value than the one it kept.
KY_EXPORT void WarnReadOnlyKept(const std::string& name, const std::string& kept, const std::string& text);

template<typename T>
class ConsoleVariableEntry final : public ConsoleVariableEntryBase,
                                   public std::enable_shared_from_this<ConsoleVariableEntry<T>>
{
public:
	using ChangeCallback = void (*)(ConsoleVariableEntry<T>* entry);

	// Entries are always shared: their commands hold them while they run, so
	// a handler that releases the last holder cannot pull the entry away
	// from under its own command.
	static std::shared_ptr<ConsoleVariableEntry> Create(ConsoleVariableManager* manager, const std::string& name,
	                                                    const T& defaultValue)
	{
		auto entry = std::shared_ptr<ConsoleVariableEntry>(new ConsoleVariableEntry(manager, name, defaultValue));
		entry->RegisterCommands();
		return entry;
	}

	std::string GetValueString() override { return ConsoleArgumentType<T>::Unparse(GetValue()); }

	bool SetValueString(const std::string& value) override
	{
		if (!MayChange("'%s' is read only. Try using `+set` in the command line.\n"))
		{
			return false;
		}
		T parsed;
		if (!ConsoleArgumentType<T>::Parse(value, &parsed))
		{
			return false;
		}
		return SetValue(parsed);
	}

	std::string GetKeptValue() override { return ConsoleArgumentType<T>::Unparse(m_keptValue); }

	bool AcceptsText(const std::string& value) override
	{
		T parsed;
		return ConsoleArgumentType<T>::Parse(value, &parsed);
	}

	bool ReadsExactly(const std::string& value) override { return ReadsTextExactly<T>(value); }

	std::optional<std::string> Reading(const std::string& value) override
	{
		T parsed;
		if (!ConsoleArgumentType<T>::Parse(value, &parsed))
		{
			return std::nullopt;
		}
		return ConsoleArgumentType<T>::Unparse(parsed);
	}

	std::string GetTypeName() override { return ConsoleTypeName<T>(); }

	std::string GetDefaultValueString() override { return ConsoleArgumentType<T>::Unparse(m_defaultValue); }

	void KeepCurrentValue() override { m_keptValue = m_currentValue; }

	void SyncFromBoundVariable() override
	{
		if (m_boundVariable && !Same(*m_boundVariable, m_currentValue))
		{
			SetValue(*m_boundVariable);
		}
	}

	// The typed store: range check, bound variable, callback, notification.
	bool SetValue(const T& value)
	{
		if constexpr (std::totally_ordered<T> && !std::is_same_v<T, std::string>)
		{
			if (m_hasConstraints)
			{
				// A warning naming the configuration line, when a file set it.
				if (m_maxValue < value)
				{
					console::ConfigurationWarning("cmd", "Value out of range (%s) - should be at most %s\n",
					                              ConsoleArgumentType<T>::Unparse(value),
					                              ConsoleArgumentType<T>::Unparse(m_maxValue));
					return false;
				}
				if (value < m_minValue)
				{
					console::ConfigurationWarning("cmd", "Value out of range (%s) - should be at least %s\n",
					                              ConsoleArgumentType<T>::Unparse(value),
					                              ConsoleArgumentType<T>::Unparse(m_minValue));
					return false;
				}
			}
		}

		T oldValue = m_currentValue;
		m_currentValue = value;
		if (m_boundVariable)
		{
			*m_boundVariable = value;
		}
		if (m_changeCallback)
		{
			m_changeCallback(this);
		}
		if (!Same(oldValue, value))
		{
			m_manager->NotifyChanged(m_name);
		}
		return true;
	}

	// A program write to the bound variable shows in the value.
	T GetValue()
	{
		if (m_boundVariable && !Same(*m_boundVariable, m_currentValue))
		{
			m_currentValue = *m_boundVariable;
		}
		return m_currentValue;
	}

	const std::string& GetName() const { return m_name; }

	void SetConstraints(const T& minValue, const T& maxValue)
	{
		m_minValue = minValue;
		m_maxValue = maxValue;
		m_hasConstraints = true;
	}

	// Whether the value lies inside the constraints (always, without any).
	bool InRange(const T& value) const
	{
		if constexpr (std::totally_ordered<T> && !std::is_same_v<T, std::string>)
		{
			return !m_hasConstraints || (!(m_maxValue < value) && !(value < m_minValue));
		}
		else
		{
			return true;
		}
	}

	// A variable made by `set` before its component declared it takes the
	// declaration's default, which `help` and the reference show.
	void AdoptDefault(const T& defaultValue)
	{
		m_defaultValue = defaultValue;
		m_keptValue = defaultValue;
	}

	// The variable receives the current value at once.
	void SetBoundVariable(T* variable)
	{
		m_boundVariable = variable;
		if (m_boundVariable)
		{
			*m_boundVariable = m_currentValue;
		}
	}

	void SetChangeCallback(ChangeCallback callback) { m_changeCallback = callback; }

private:
	ConsoleVariableEntry(ConsoleVariableManager* manager, const std::string& name, const T& defaultValue)
		: m_name(name), m_currentValue(defaultValue), m_keptValue(defaultValue), m_minValue(defaultValue),
		  m_maxValue(defaultValue), m_defaultValue(defaultValue), m_manager(manager)
	{
	}

	// The bare name describes the variable, the name and one value sets it.
	// The commands hold the command manager itself, so an entry released
	// while its context is being torn down still unregisters cleanly.
	void RegisterCommands()
	{
		auto* commands = m_manager->GetParentContext()->GetCommandManager();
		std::weak_ptr<ConsoleVariableEntry> weak = this->weak_from_this();
		m_getCommand = std::make_unique<ConsoleCommand>(commands, m_name, [weak]() {
			if (auto self = weak.lock())
			{
				self->PrintDescription();
			}
		});
		// Untyped, so that the text is still at hand for the warning about
		// what was dropped from it; the count and conversion refusals are the
		// typed adapter's own.
		m_setCommand = std::make_unique<ConsoleCommand>(
			commands, m_name, 1, [weak](ConsoleExecutionContext& context) {
				T value;
				if (!console::internal::CheckArgumentCount(context, 1) ||
				    !console::internal::ConvertArgument(context, 0, value))
				{
					return false;
				}
				if (auto self = weak.lock())
				{
					self->SetFromCommand(value, context.arguments.Get(0));
				}
				return true;
			});
	}

	static bool Same(const T& left, const T& right)
	{
		if constexpr (std::equality_comparable<T>)
		{
			return left == right;
		}
		else
		{
			return false;
		}
	}

	bool MayChange(const char* readOnlyWarning)
	{
		int flags = m_manager->GetEntryFlags(m_name);
		if (flags & ConVar_Internal)
		{
			console::PrintWarning("cmd", "'%s' is an internal ConVar and cannot be changed.\n", m_name);
			return false;
		}
		if (flags & ConVar_ReadOnly)
		{
			if (!m_manager->silentReadOnly)
			{
				console::PrintWarning("cmd", readOnlyWarning, m_name);
			}
			return false;
		}
		return true;
	}

	void SetFromCommand(const T& value, const std::string& text)
	{
		if (m_manager->KeepsReadOnlyQuietly(m_name) && !Same(value, GetValue()))
		{
			WarnReadOnlyKept(m_name, GetValueString(), text);
			return;
		}
		if (MayChange("'%s' is read only. Try using `+set` in the command line, or prefixing the command with "
		              "`set` in the server startup script.\n") &&
		    SetValue(value) && !ReadsTextExactly<T>(text))
		{
			WarnReadInexactly(m_name, GetTypeName(), text, GetValueString());
		}
	}

	// A secret's value, and its default, show as asterisks
	// (console/SecretSettings.h).
	void PrintDescription()
	{
		console::Printf("cmd", " \"%s\" is \"%s\"\n default: \"%s\" - flags( %s)\n type: %s\n", m_name,
		                console::ShownSettingValue(m_name, GetValueString()),
		                console::ShownSettingValue(m_name, ConsoleArgumentType<T>::Unparse(m_defaultValue)),
		                ConsoleVariableFlagsText(m_manager->GetEntryFlags(m_name)), ConsoleTypeName<T>());
	}

	std::string m_name;
	T m_currentValue;
	T m_keptValue;
	T m_minValue;
	T m_maxValue;
	T m_defaultValue;
	T* m_boundVariable = nullptr;
	ChangeCallback m_changeCallback = nullptr;
	bool m_hasConstraints = false;
	std::unique_ptr<ConsoleCommand> m_getCommand;
	std::unique_ptr<ConsoleCommand> m_setCommand;
	ConsoleVariableManager* m_manager;
};
}

template<typename T>
std::shared_ptr<internal::ConsoleVariableEntry<T>> ConsoleVariableManager::CreateEntry(const std::string& name,
                                                                                        const T& defaultValue)
{
	EntryPtr existing = FindEntryRaw(name);
	if (auto same = std::dynamic_pointer_cast<internal::ConsoleVariableEntry<T>>(existing))
	{
		if (IsMadeBySet(name))
		{
			same->AdoptDefault(defaultValue);
		}
		return same;
	}

	auto entry = internal::ConsoleVariableEntry<T>::Create(this, name, defaultValue);
	if (existing)
	{
		// A value set as text before the variable was declared survives the
		// change of type; a refusal leaves the default.
		entry->SetValueString(existing->GetValueString());
	}
	return entry;
}
