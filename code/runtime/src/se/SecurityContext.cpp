// Access-control contexts. Checks arrive from any thread (network and HTTP
// threads among them) while console commands change the tables, so each
// context guards its tables with a reader-writer lock: checks share it,
// changes take it alone, and nothing is printed or called back while it is
// held (trace lines and table walks work on what was collected under it).

#include "AccessCommands.h"
#include "AccessTables.h"
#include "PrincipalStack.h"

#include "console/Console.h"
#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

namespace se
{
// Registered once into the process-wide console; like the default context
// it lives until the process exits, so it is never released.
ConVar<bool>* g_debugVariable;

namespace
{
// Mirrors `se_debug`; read by every check on any thread.
std::atomic<bool> g_traceChecks{false};

void PrintTrace(const internal::CheckResult& result)
{
	for (const auto& line : result.developerTrace)
	{
		console::DPrintf("security", "%s", line);
	}
	for (const auto& line : result.trace)
	{
		console::Printf("security", "%s", line);
	}
}

class ContextImpl final : public Context
{
public:
	void Reset() override
	{
		std::unique_lock lock(m_mutex);
		m_tables = {};
	}

	void NoOp() override {}

	std::string GetEmptyText() override { return {}; }

	void AddPrincipalInheritance(const Principal& child, const Principal& parent) override
	{
		std::unique_lock lock(m_mutex);
		internal::AddInheritance(m_tables, child.identifier, parent.identifier);
	}

	void RemovePrincipalInheritance(const Principal& child, const Principal& parent) override
	{
		std::unique_lock lock(m_mutex);
		internal::RemoveInheritances(m_tables, child.identifier, parent.identifier);
	}

	void AddAccessControlEntry(const Principal& principal, const Object& object, AccessType type) override
	{
		std::unique_lock lock(m_mutex);
		internal::AddEntry(m_tables, principal.identifier, object.identifier, static_cast<int32_t>(type));
	}

	void RemoveAccessControlEntry(const Principal& principal, const Object& object, AccessType type) override
	{
		std::unique_lock lock(m_mutex);
		internal::RemoveEntries(m_tables, principal.identifier, object.identifier, static_cast<int32_t>(type));
	}

	void ForAllPrincipalInheritances(
		const std::function<void(const Principal& child, const Principal& parent)>& callback) override
	{
		decltype(m_tables.inheritances) copy;
		{
			std::shared_lock lock(m_mutex);
			copy = m_tables.inheritances;
		}
		for (const auto& [child, parent] : copy)
		{
			callback(Principal{child}, Principal{parent});
		}
	}

	void ForAllAccessControlEntries(
		const std::function<void(const Principal& principal, const Object& object, AccessType type)>& callback)
		override
	{
		decltype(m_tables.entries) copy;
		{
			std::shared_lock lock(m_mutex);
			copy = m_tables.entries;
		}
		for (const auto& [key, entry] : copy)
		{
			callback(Principal{entry.principal}, Object{entry.object}, static_cast<AccessType>(entry.type));
		}
	}

	bool CheckPrivilege(const Principal& principal, const Object& object) override
	{
		bool trace = g_traceChecks.load(std::memory_order_relaxed);
		internal::CheckResult result;
		{
			std::shared_lock lock(m_mutex);
			result = internal::CheckPrivilege(m_tables, principal.identifier, object.identifier, trace);
		}
		if (trace)
		{
			PrintTrace(result);
		}
		return result.allowed;
	}

	bool CheckPrivilege(const Object& object) override
	{
		if (internal::IsStackEmpty())
		{
			return CheckPrivilege(Principal{internal::kEveryone}, object);
		}
		return internal::AnyStackPrincipal(
			[&](const std::string& principal) { return CheckPrivilege(Principal{principal}, object); });
	}

	void PushPrincipalSource(PrincipalSource* source) override { internal::PushPrincipalSource(source); }
	void PushPrincipal(const Principal& principal) override { internal::PushPrincipal(principal); }
	void PopPrincipal() override { internal::PopPrincipal(); }
	void PushPrincipalReset() override { internal::PushPrincipalReset(); }
	void PopPrincipalReset() override { internal::PopPrincipalReset(); }
	void MakeCurrent() override { internal::SetThreadContext(this); }

private:
	// Guards m_tables: shared for checks and walks, exclusive for changes.
	std::shared_mutex m_mutex;
	internal::AccessTables m_tables;
};

void SetTraceFromVariable(::internal::ConsoleVariableEntry<bool>* entry)
{
	g_traceChecks = entry->GetValue();
}

void RegisterProcessWideSecurity()
{
	console::Context* console = console::GetDefaultContext();
	g_debugVariable = new ConVar<bool>(console, "se_debug", ConVar_None, false, nullptr, SetTraceFromVariable);
	internal::RegisterAccessCommands(console->GetCommandManager());
}

Context* GetDefaultSecurityContext()
{
	static Context* context = [] {
		auto* created = new ContextImpl();
		created->AddRef();
		created->AddAccessControlEntry(Principal{"system.console"}, Object{"command"}, AccessType::Allow);
		return created;
	}();
	return context;
}
}
}

void seCreateContext(fwRefContainer<se::Context>* out)
{
	*out = fwRefContainer<se::Context>(new se::ContextImpl());
}

se::Context* seGetCurrentContext()
{
	static std::once_flag setUp;
	std::call_once(setUp, se::RegisterProcessWideSecurity);

	if (se::Context* current = se::internal::GetThreadContext())
	{
		return current;
	}
	return se::GetDefaultSecurityContext();
}
