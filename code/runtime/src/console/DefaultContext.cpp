// The process-wide console: the default context, created once on first use
// and never released, its publication in the instance registry, the
// `developer` variable and the channel-filter commands. The runtime's own
// init function creates it before any component is loaded.

#include "ChannelFilterCommands.h"
#include "ContextImpl.h"

#include "InitFunction.h"
#include "console/ConVar.h"
#include "se/Security.h"

namespace console
{
// Lives as long as the default context: never released. Kept where a leak
// checker can see it.
ConVar<int>* g_developer;

namespace
{
void SetDeveloperFromVariable(::internal::ConsoleVariableEntry<int>* entry)
{
	SetDeveloperLevel(entry->GetValue());
}

void RegisterRuntimeConsole(Context* context)
{
	Instance<ConsoleCommandManager>::Set(context->GetCommandManager());
	Instance<ConsoleVariableManager>::Set(context->GetVariableManager());
	Instance<console::Context>::Set(context);

	g_developer = new ConVar<int>(context, "developer", ConVar_Archive | ConVar_UserPref, 0, nullptr, SetDeveloperFromVariable);

	internal::RegisterChannelFilterCommands(context->GetCommandManager());
}

InitFunction g_initConsole(
	[] {
		GetDefaultContext();
		// Registers the access-control commands now, so that they exist from
		// the first configuration line on.
		seGetCurrentContext();
	},
	InitFunction::kFirst);
}

void CreateContext(Context* parent, fwRefContainer<Context>* out)
{
	*out = fwRefContainer<Context>(new ContextImpl(parent));
}

Context* GetDefaultContext()
{
	static Context* context = [] {
		auto* created = new ContextImpl(nullptr);
		created->AddRef();
		RegisterRuntimeConsole(created);
		return created;
	}();
	return context;
}
}
