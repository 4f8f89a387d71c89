// REGISTER_RESOURCE_ASSET (resource, file): serves a file of the resource
// with its stream files and gives its hash; nil when it is not a file
// inside the resource or one kept on the server. A resource registers only
// its own files: naming another is refused with a warning, as is a call
// from no resource. A name that held a zero byte arrives cut there and
// would name another file than the script's, so it registers none.

#include "files/ResourceFilesComponent.h"
#include "scripting/CallingResource.h"

#include "Resource.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"

#include "InitFunction.h"
#include "console/Console.h"

namespace ky
{
namespace
{
void RegisterResourceAsset(ScriptContext& context)
{
	const char* resource = context.CheckArgument<const char*>(0);
	const char* file = context.CheckArgument<const char*>(1);
	if (context.IsCutText(0) || context.IsCutText(1))
	{
		context.SetResult<const char*>(nullptr);
		return;
	}
	// The text stays valid until the next call on this thread.
	static thread_local std::string result;
	Resource* caller = CallingResource();
	if (!caller || caller->GetName() != resource)
	{
		console::PrintWarning("resources", "A resource may register only its own files as assets: %s asked for %s's.\n",
		                      caller ? caller->GetName() : std::string("a script outside any resource"), resource);
		context.SetResult<const char*>(nullptr);
		return;
	}
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	std::optional<std::string> hash;
	if (manager && manager->HasComponent<ResourceFilesComponent>())
	{
		hash = manager->GetComponent<ResourceFilesComponent>()->RegisterAsset(resource, file);
	}
	if (!hash)
	{
		context.SetResult<const char*>(nullptr);
		return;
	}
	result = *hash;
	context.SetResult(result.c_str());
}

InitFunction g_registerAssetNative(
    [] { ScriptEngine::RegisterNativeHandler("REGISTER_RESOURCE_ASSET", &RegisterResourceAsset); });
}
}
