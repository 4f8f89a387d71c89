// The entity-state component's entry: prepared at load, hooked into the
// creation of every server instance, first for the settings and the
// natives, at order 0 for the wanted-level natives, after the other handlers
// for the engine and then for the RPC natives. Each hook serves only the
// component's own game.

#include "stateengine/src/intake/CloneDictionary.h"
#include "stateengine/src/ComponentSetup.h"

#include "ServerInstanceBase.h"

#include "InitFunction.h"

#include <limits>

namespace
{
InitFunction g_stateComponent([] {
	ky::PrepareStateComponent(ky::DefaultCloneDictionaryPath());
	ky::ServerInstanceBase::OnServerCreate.Connect(&ky::SetUpSettings, std::numeric_limits<int>::min());
	ky::ServerInstanceBase::OnServerCreate.Connect(&ky::SetUpNatives, std::numeric_limits<int>::min());
	ky::ServerInstanceBase::OnServerCreate.Connect(&ky::SetUpWantedLevelNatives, 0);
	ky::ServerInstanceBase::OnServerCreate.Connect(&ky::SetUpEngine, 999999);
	ky::ServerInstanceBase::OnServerCreate.Connect(&ky::SetUpRpcNatives, 1000000);
});
}
