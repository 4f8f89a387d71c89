/*
 * Sums the memory reported by a resource's script runtimes, reached through an atomic function
 * pointer that can be swapped at run time.
 */
#include "ResourceMemory.h"

#include "Resource.h"
#include "ResourceScriptingComponent.h"

#include <atomic>

namespace ky
{
namespace
{
int64_t RuntimesMemory(Resource* resource)
{
	if (!resource->HasComponent<ResourceScriptingComponent>())
	{
		return 0;
	}
	int64_t total = 0;
	resource->GetComponent<ResourceScriptingComponent>()->ForAllRuntimes([&total](IScriptRuntime* runtime) {
		OMPtr<IScriptMemInfoRuntime> memInfo;
		// A runtime without the memory interface, or whose request fails, adds nothing; the return
		// leaves only the lambda, so the others still count.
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

std::atomic<ScriptMemoryQuery> g_query{&RuntimesMemory};
}

int64_t QueryScriptMemory(Resource* resource)
{
	return g_query.load(std::memory_order_relaxed)(resource);
}

void ReplaceScriptMemoryQuery(ScriptMemoryQuery query)
{
	g_query.store(query ? query : &RuntimesMemory);
}
}
