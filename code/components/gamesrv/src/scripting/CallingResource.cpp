/*
 * Takes the current script runtime's parent object as the calling resource, and looks up the game
 * server on that resource's manager; a missing step gives null.
 */
#include "scripting/CallingResource.h"

#include "Resource.h"
#include "ResourceManager.h"
#include "core/GameServer.h"
#include "ScriptInterfaces.h"
#include "om/OMComponent.h"

namespace ky
{
Resource* CallingResource()
{
	// Made once, on the first call; Detach keeps the reference from being released when the local
	// pointer goes.
	static IScriptRuntimeHandler* handler = [] {
		OMPtr<IScriptRuntimeHandler> made;
		MakeInterface(&made, CLSID_ScriptRuntimeHandler);
		return made.Detach();
	}();
	OMPtr<IScriptRuntime> runtime;
	if (!handler || KY_FAILED(handler->GetCurrentRuntime(runtime.GetAddressOf())) || !runtime.GetRef())
	{
		return nullptr;
	}
	return static_cast<Resource*>(runtime->GetParentObject());
}

GameServer* CallingGameServer()
{
	Resource* resource = CallingResource();
	ResourceManager* manager = resource ? resource->GetManager() : nullptr;
	return manager && manager->HasComponent<GameServer>() ? manager->GetComponent<GameServer>().GetRef() : nullptr;
}
}
