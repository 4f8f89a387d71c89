// The entity-state component's entry: prepared at load, hooked into the
// creation of every server instance, first for the settings and after the
// other handlers for the engine.

#include "CloneDictionary.h"
#include "ComponentSetup.h"

#include "ServerInstanceBase.h"

#include "InitFunction.h"

#include <limits>

namespace
{
InitFunction g_stateComponent([] {
	ky::PrepareStateComponent(ky::DefaultCloneDictionaryPath());
	ky::ServerInstanceBase::OnServerCreate.Connect(&ky::SetUpSettings, std::numeric_limits<int>::min());
	ky::ServerInstanceBase::OnServerCreate.Connect(&ky::SetUpEngine, 999999);
});
}
