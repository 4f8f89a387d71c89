#pragma once

// The resource on whose behalf a native runs: the parent of the innermost
// pushed runtime. Null outside any script or for a runtime of no resource.

#include "Resource.h"
#include "ScriptRuntimeHandler.h"

namespace ky::scripting
{
inline Resource* CurrentResource()
{
	IScriptRuntime* runtime = PeekCurrentRuntime();
	return runtime ? static_cast<Resource*>(runtime->GetParentObject()) : nullptr;
}
}
