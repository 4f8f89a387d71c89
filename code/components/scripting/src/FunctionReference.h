#pragma once

// Canonical function references: "resource:instance:index", naming the
// resource, the runtime instance inside it and the runtime's own index for
// the function. The reserved resource name "_kez_internal" names native
// callbacks of the current resource manager, whatever the instance field
// holds.

#include "ScriptInterfaces.h"

#include <string>

namespace ky
{
constexpr const char* kInternalReferenceResource = "_kez_internal";

struct ResolvedReference
{
	// Empty when the reference names no runtime that takes references.
	OMPtr<IScriptRefRuntime> runtime;
	int32_t index = 0;
};

// Uses the calling thread's current resource manager; throws
// std::runtime_error when there is none.
ResolvedReference ResolveFunctionReference(const std::string& reference);
}
