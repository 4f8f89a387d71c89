// REGISTER_RESOURCE_ASSET (resource, file): serves a file of the resource
// with its stream files and gives its hash; nil when it is not a file
// inside the resource.

#include "files/ResourceFilesComponent.h"

#include "ResourceManager.h"
#include "ScriptEngine.h"

#include "InitFunction.h"

namespace ky
{
namespace
{
void RegisterResourceAsset(ScriptContext& context)
{
	const char* resource = context.CheckArgument<const char*>(0);
	const char* file = context.CheckArgument<const char*>(1);
	// The text stays valid until the next call on this thread.
	static thread_local std::string result;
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
