#include "ScriptRuntimeHandler.h"

#include "Error.h"
#include "Resource.h"

#include <mutex>

namespace ky
{
namespace
{
struct RuntimeStack
{
	// Owner: whichever thread pushed the outermost runtime, until its pop.
	std::recursive_mutex lock;
	// Innermost last; no references are held.
	std::vector<IScriptRuntime*> runtimes;
	std::vector<RuntimeBoundary> boundaries;
};

RuntimeStack& Stack()
{
	static RuntimeStack stack;
	return stack;
}

Resource* ParentOf(IScriptRuntime* runtime)
{
	return static_cast<Resource*>(runtime->GetParentObject());
}

// Called with the lock held.
result_t PushLocked(IScriptRuntime* runtime)
{
	auto& stack = Stack();
	stack.runtimes.push_back(runtime);
	stack.boundaries.emplace_back();
	if (Resource* resource = ParentOf(runtime))
	{
		resource->OnEnterRuntime();
	}
	return KY_S_OK;
}
}

KY_REGISTER_CLASS(ScriptRuntimeHandler, CLSID_ScriptRuntimeHandler);
KY_REGISTER_IMPLEMENTS(IScriptRuntimeHandler, CLSID_ScriptRuntimeHandler);

result_t ScriptRuntimeHandler::PushRuntime(IScriptRuntime* runtime)
{
	Stack().lock.lock();
	return PushLocked(runtime);
}

result_t ScriptRuntimeHandler::TryPushRuntime(IScriptRuntime* runtime)
{
	if (!Stack().lock.try_lock())
	{
		return KY_E_INVALIDARG;
	}
	return PushLocked(runtime);
}

result_t ScriptRuntimeHandler::PopRuntime(IScriptRuntime* runtime)
{
	auto& stack = Stack();
	IScriptRuntime* poppedRuntime = stack.runtimes.empty() ? nullptr : stack.runtimes.back();
	KY_ASSERT(poppedRuntime == runtime);

	if (Resource* resource = ParentOf(runtime))
	{
		resource->OnLeaveRuntime();
	}
	stack.boundaries.pop_back();
	stack.runtimes.pop_back();
	if (stack.runtimes.empty())
	{
		scripting::OnRuntimeStackEmptied();
	}
	stack.lock.unlock();
	return KY_S_OK;
}

result_t ScriptRuntimeHandler::GetCurrentRuntime(IScriptRuntime** runtime)
{
	auto& stack = Stack();
	if (stack.runtimes.empty())
	{
		*runtime = nullptr;
		return KY_E_INVALIDARG;
	}
	*runtime = stack.runtimes.back();
	(*runtime)->AddRef();
	return KY_S_OK;
}

result_t ScriptRuntimeHandler::GetInvokingRuntime(IScriptRuntime** runtime)
{
	auto& stack = Stack();
	if (stack.runtimes.empty())
	{
		*runtime = nullptr;
		return KY_E_INVALIDARG;
	}
	if (stack.runtimes.size() == 1)
	{
		*runtime = nullptr;
		return KY_S_OK;
	}
	*runtime = stack.runtimes[stack.runtimes.size() - 2];
	(*runtime)->AddRef();
	return KY_S_OK;
}

namespace scripting
{
RuntimeBoundary* GetInnermostBoundary()
{
	auto& stack = Stack();
	return stack.boundaries.empty() ? nullptr : &stack.boundaries.back();
}

IScriptRuntime* PeekCurrentRuntime()
{
	auto& stack = Stack();
	return stack.runtimes.empty() ? nullptr : stack.runtimes.back();
}

void ForEachPushedRuntime(const std::function<void(IScriptRuntime*, const RuntimeBoundary&)>& visit)
{
	auto& stack = Stack();
	for (size_t i = stack.runtimes.size(); i-- > 0;)
	{
		visit(stack.runtimes[i], stack.boundaries[i]);
	}
}
}
}
