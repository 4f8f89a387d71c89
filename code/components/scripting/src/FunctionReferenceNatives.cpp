// What the host does with canonical function references: the call-ref
// callback through which any component calls one, and the natives that
// duplicate and delete references of other runtimes. A deletion asked on a
// thread without a current resource manager waits in a lock-free queue that
// the next manager tick drains.

#include "FunctionReference.h"
#include "InitFunction.h"
#include "Resource.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"
#include "Utils.h"

#include <tbb/concurrent_queue.h>

namespace ky
{
namespace
{
// Pushed from any thread, drained on the thread that ticks a manager. Made
// once and kept until the process ends.
tbb::concurrent_queue<std::string>* g_deferredDeletions;

void RemoveReference(const std::string& reference)
{
	auto resolved = ResolveFunctionReference(reference);
	if (resolved.runtime)
	{
		resolved.runtime->RemoveRef(resolved.index);
	}
}

std::string CallFunctionReference(const std::string& reference, const std::string& arguments)
{
	auto resolved = ResolveFunctionReference(reference);
	if (!resolved.runtime)
	{
		return {};
	}

	OMPtr<IScriptBuffer> result;
	result_t code = resolved.runtime->CallRef(resolved.index, const_cast<char*>(arguments.data()),
	                                          static_cast<uint32_t>(arguments.size()), result.GetAddressOf());
	if (KY_FAILED(code) || !result)
	{
		return {};
	}
	return std::string(result->GetBytes(), result->GetLength());
}

void DuplicateFunctionReference(ScriptContext& context)
{
	auto resolved = ResolveFunctionReference(context.CheckArgument<const char*>(0));
	if (!resolved.runtime)
	{
		return;
	}

	// A runtime that refuses writes nothing; the answer then names the
	// index it was asked about.
	int32_t newIndex = resolved.index;
	resolved.runtime->DuplicateRef(resolved.index, &newIndex);

	OMPtr<IScriptRuntime> runtime;
	resolved.runtime.As(&runtime);
	auto* parent = runtime ? static_cast<Resource*>(runtime->GetParentObject()) : nullptr;
	const std::string emptyName;
	const std::string& name = parent ? parent->GetName() : emptyName;
	context.SetResult(va("%s:%d:%d", name, runtime ? runtime->GetInstanceId() : 0, newIndex));
}

void DeleteFunctionReference(ScriptContext& context)
{
	std::string reference = context.CheckArgument<const char*>(0);
	try
	{
		RemoveReference(reference);
	}
	catch (const std::runtime_error&)
	{
		// No current resource manager on this thread.
		g_deferredDeletions->push(std::move(reference));
	}
}

bool DrainDeferredDeletions()
{
	std::string reference;
	while (g_deferredDeletions->try_pop(reference))
	{
		RemoveReference(reference);
	}
	return true;
}
}

static InitFunction initFunction([] {
	ResourceManager::SetCallRefCallback(&CallFunctionReference);
	ScriptEngine::RegisterNativeHandler("DUPLICATE_FUNCTION_REFERENCE", &DuplicateFunctionReference);
	g_deferredDeletions = new tbb::concurrent_queue<std::string>();
	ScriptEngine::RegisterNativeHandler("DELETE_FUNCTION_REFERENCE", &DeleteFunctionReference);
	ResourceManager::OnInitializeInstance.Connect([](ResourceManager* manager) {
		manager->OnTick.Connect(&DrainDeferredDeletions, 0);
		return true;
	});
});
}
