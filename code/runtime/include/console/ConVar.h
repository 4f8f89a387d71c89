#pragma once

// A typed console variable held by the component that declares it. Several
// holders of one name and type share one entry.

#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"

#include <memory>
#include <string>

template<typename T>
class ConVar
{
public:
	using Entry = internal::ConsoleVariableEntry<T>;

	ConVar(ConsoleVariableManager* manager, const std::string& name, int flags, const T& defaultValue,
	       T* trackingVariable = nullptr, typename Entry::ChangeCallback changeCallback = nullptr)
		: m_manager(manager)
	{
		m_entry = m_manager->CreateEntry<T>(name, defaultValue);
		m_token = m_manager->Register(name, flags, m_entry);
		if (changeCallback)
		{
			m_entry->SetChangeCallback(changeCallback);
		}
		if (trackingVariable)
		{
			m_entry->SetBoundVariable(trackingVariable);
		}
	}

	ConVar(console::Context* context, const std::string& name, int flags, const T& defaultValue,
	       T* trackingVariable = nullptr, typename Entry::ChangeCallback changeCallback = nullptr)
		: ConVar(context->GetVariableManager(), name, flags, defaultValue, trackingVariable, changeCallback)
	{
	}

	ConVar(const fwRefContainer<console::Context>& context, const std::string& name, int flags,
	       const T& defaultValue, T* trackingVariable = nullptr,
	       typename Entry::ChangeCallback changeCallback = nullptr)
		: ConVar(context.GetRef(), name, flags, defaultValue, trackingVariable, changeCallback)
	{
	}

	ConVar(const ConVar&) = delete;
	ConVar& operator=(const ConVar&) = delete;

	~ConVar()
	{
		if (m_token != -1)
		{
			m_manager->Unregister(m_token);
			m_token = -1;
		}
		m_entry.reset();
	}

	T GetValue() const { return m_entry->GetValue(); }

	const std::shared_ptr<Entry>& GetHelper() const { return m_entry; }

private:
	int m_token = -1;
	ConsoleVariableManager* m_manager;
	std::shared_ptr<Entry> m_entry;
};
