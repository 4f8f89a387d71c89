// The scripts' routing-bucket and lockdown natives. Players are named by
// their net id as text, entities by their script handle; negative bucket
// numbers are ignored.

#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/natives/EntityArgument.h"

#include "clients/ClientRegistry.h"
#include "ScriptContext.h"
#include "ScriptEngine.h"

#include <charconv>
#include <cstring>

namespace ky
{
namespace
{
// The whole text must parse: "12" looks up net id 12, while "12x" stops at the x, short of `end`,
// and gives an empty reference. A sign or leading space fails the same way, since from_chars
// accepts neither for an unsigned number.
ClientRef FindPlayer(ServerGameState& engine, const char* text)
{
	uint32_t netId = 0;
	const char* end = text + std::strlen(text);
	ClientRegistry* clients = engine.GetClientRegistry();
	if (std::from_chars(text, end, netId).ptr != end || !clients)
	{
		return {};
	}
	return clients->GetClientByNetId(netId);
}

// The native runs only while the process has an engine.
template<typename Body>
NativeHandler WithEngine(Body body)
{
	// The handler keeps its own copy of `body` and asks for the engine at each call, so natives
	// can be registered before an engine exists. Without one the call does nothing and sets no
	// result.
	return [body](ScriptContext& context) {
		if (ServerGameState* engine = ServerGameState::GetInstance())
		{
			body(*engine, context);
		}
	};
}
}

void RegisterBucketNatives()
{
	ScriptEngine::RegisterNativeHandler(
	    "SET_ROUTING_BUCKET_ENTITY_LOCKDOWN_MODE", WithEngine([](ServerGameState& engine, ScriptContext& context) {
		    engine.SetBucketLockdownMode(context.GetArgument<int32_t>(0), context.CheckArgument<const char*>(1));
	    }));
	ScriptEngine::RegisterNativeHandler(
	    "SET_ROUTING_BUCKET_POPULATION_ENABLED", WithEngine([](ServerGameState& engine, ScriptContext& context) {
		    engine.SetBucketPopulationEnabled(context.GetArgument<int32_t>(0), context.GetArgument<bool>(1));
	    }));
	ScriptEngine::RegisterNativeHandler(
	    "SET_SYNC_ENTITY_LOCKDOWN_MODE", WithEngine([](ServerGameState& engine, ScriptContext& context) {
		    engine.SetGlobalLockdownMode(context.CheckArgument<const char*>(0));
	    }));
	ScriptEngine::RegisterNativeHandler(
	    "SET_PLAYER_ROUTING_BUCKET", WithEngine([](ServerGameState& engine, ScriptContext& context) {
		    int32_t bucket = context.GetArgument<int32_t>(1);
		    ClientRef player = FindPlayer(engine, context.CheckArgument<const char*>(0));
		    // The bucket is read as signed so that -1 is caught here; an unknown player is skipped
		    // without an error.
		    if (player && bucket >= 0)
		    {
			    engine.SetClientRoutingBucket(player, bucket);
		    }
	    }));
	ScriptEngine::RegisterNativeHandler(
	    "GET_PLAYER_ROUTING_BUCKET", WithEngine([](ServerGameState& engine, ScriptContext& context) {
		    ClientRef player = FindPlayer(engine, context.CheckArgument<const char*>(0));
		    // An unknown player reads as 0, which a script can't tell from a player in bucket 0.
		    context.SetResult<int32_t>(player ? int32_t(engine.GetClientRoutingBucket(player)) : 0);
	    }));
	ScriptEngine::RegisterNativeHandler(
	    "SET_ENTITY_ROUTING_BUCKET", WithEngine([](ServerGameState& engine, ScriptContext& context) {
		    int32_t bucket = context.GetArgument<int32_t>(1);
		    // Malformed handle text fails the call, but a well-formed handle that finds no entity
		    // is quietly ignored, unlike in natives that use LiveEntityArgument.
		    sync::SyncEntityRef entity = engine.GetEntityByHandle(EntityHandleArgument(context, 0));
		    if (entity && bucket >= 0)
		    {
			    // Written straight to the entity, whereas a player's bucket changes through the
			    // engine.
			    entity->routingBucket = bucket;
		    }
	    }));
	ScriptEngine::RegisterNativeHandler(
	    "GET_ENTITY_ROUTING_BUCKET", WithEngine([](ServerGameState& engine, ScriptContext& context) {
		    sync::SyncEntityRef entity = engine.GetEntityByHandle(EntityHandleArgument(context, 0));
		    // As for players, 0 also stands for an entity that wasn't found.
		    context.SetResult<int32_t>(entity ? entity->routingBucket : 0);
	    }));
}
}
