// SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER (entity handle, flag): with the
// flag set, a request for control of the entity passes whatever mode
// sv_filterRequestControl names, once the checks every mode makes (the
// entity exists, is no player and is in the requester's bucket) hold.

#include "stateengine/src/natives/EntityArgument.h"
#include "stateengine/src/core/ServerGameState.h"

#include "ScriptContext.h"
#include "ScriptEngine.h"

namespace ky
{
void RegisterControlFilterNative()
{
	ScriptEngine::RegisterNativeHandler("SET_ENTITY_IGNORE_REQUEST_CONTROL_FILTER", [](ScriptContext& context) {
		sync::SyncEntityRef entity = LiveEntityArgument(ServerGameState::GetInstance(), context, 0);
		entity->ignoreRequestControlFilter = context.GetArgument<bool>(1);
	});
}
}
