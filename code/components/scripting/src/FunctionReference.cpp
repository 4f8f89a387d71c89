/*
 * Turns the text of a function reference into the runtime and index to call. The text is split at
 * its first two colons, then the runtime is sought in the callback component or in the named
 * resource.
 */
#include "FunctionReference.h"

#include "ResourceCallbackComponent.h"
#include "ResourceManager.h"
#include "ResourceScriptingComponent.h"

#include <cstdlib>

namespace ky
{
namespace
{
// Reads a number the way atoi does (leading blanks, a sign, digits, 0 when
// there are none) without its undefined overflow: the value wraps to 32 bits.
int32_t ReadDecimal(const char* text)
{
	// "4294967297" gives 1. Beyond 64 bits strtoll stops at its limit, which the cast turns into
	// -1.
	return static_cast<int32_t>(std::strtoll(text, nullptr, 10));
}
}

ResolvedReference ResolveFunctionReference(const std::string& reference)
{
	size_t firstColon = reference.find(':');
	size_t secondColon = firstColon == std::string::npos ? std::string::npos : reference.find(':', firstColon + 1);

	std::string resourceName = reference.substr(0, firstColon);
	const char* text = reference.c_str();
	// Reading stops at the next colon: "chat:2:17" gives instance 2 and index 17. A number whose
	// colon is missing is read from the start of the text, so "chat:5" has index 0.
	int32_t instanceId = ReadDecimal(firstColon == std::string::npos ? text : text + firstColon + 1);

	ResolvedReference resolved;
	resolved.index = ReadDecimal(secondColon == std::string::npos ? text : text + secondColon + 1);

	ResourceManager* manager = ResourceManager::GetCurrent(false);

	OMPtr<IScriptRuntime> runtime;
	if (resourceName == kInternalReferenceResource)
	{
		runtime = manager->GetComponent<ResourceCallbackComponent>()->GetRuntime();
	}
	else if (auto resource = manager->GetResource(resourceName, true))
	{
		runtime = resource->GetComponent<ResourceScriptingComponent>()->GetRuntime(instanceId);
	}

	if (runtime)
	{
		// A runtime without the reference interface leaves the result empty, just like an unknown
		// resource.
		runtime.As(&resolved.runtime);
	}
	return resolved;
}
}
