#include "ResourceMemory.h"

#include "Resource.h"
#include "ResourceScriptingComponent.h"

namespace ky
{
int64_t QueryScriptMemory(Resource* resource)
{
	if (!resource->HasComponent<ResourceScriptingComponent>())
	{
		return 0;
	}
	int64_t total = 0;
	resource->GetComponent<ResourceScriptingComponent>()->ForAllRuntimes([&total](IScriptRuntime* runtime) {
		OMPtr<IScriptMemInfoRuntime> memInfo;
		if (!KY_SUCCEEDED(OMPtr<IScriptRuntime>(runtime).As(&memInfo)) || !KY_SUCCEEDED(memInfo->RequestMemoryUsage()))
		{
			return;
		}
		int64_t bytes = 0;
		if (KY_SUCCEEDED(memInfo->GetMemoryUsage(&bytes)))
		{
			total += bytes;
		}
	});
	return total;
}
}
