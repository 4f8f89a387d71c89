#include "EnvironmentEntry.h"

#include "NodeScriptRuntime.h"

#include "Error.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace ky
{
namespace
{
// The one process-wide handler, made on first use and kept until the
// process ends.
IScriptRuntimeHandler* GetHandler()
{
	static IScriptRuntimeHandler* handler = [] {
		OMPtr<IScriptRuntimeHandler> made;
		KY_ASSERT(KY_SUCCEEDED(ky::MakeInterface(&made, CLSID_ScriptRuntimeHandler)));
		KY_ASSERT(made.GetRef());
		return made.Detach();
	}();
	return handler;
}

// What one enter handler call opened, closed in reverse by its exit.
struct EnteredEnvironment
{
	explicit EnteredEnvironment(NodeScriptRuntime* entered)
		: runtime(entered),
		  push(entered),
		  locker(entered->GetIsolate()),
		  isolateScope(entered->GetIsolate()),
		  handleScope(entered->GetIsolate()),
		  contextScope(entered->GetContext())
	{
	}

	NodeScriptRuntime* runtime;
	RuntimePush push;
	v8::Locker locker;
	v8::Isolate::Scope isolateScope;
	v8::HandleScope handleScope;
	v8::Context::Scope contextScope;
};

// Script thread only (see the header).
std::unordered_map<const node::Environment*, NodeScriptRuntime*>& Environments()
{
	static std::unordered_map<const node::Environment*, NodeScriptRuntime*> environments;
	return environments;
}

// One element per open enter; null for an environment of no runtime, so
// that pairs stay matched.
std::vector<std::unique_ptr<EnteredEnvironment>>& EnteredStack()
{
	static std::vector<std::unique_ptr<EnteredEnvironment>> stack;
	return stack;
}

void EnterEnvironment(const node::Environment* environment)
{
	auto found = Environments().find(environment);
	if (found == Environments().end())
	{
		EnteredStack().push_back(nullptr);
		return;
	}
	EnteredStack().push_back(std::make_unique<EnteredEnvironment>(found->second));
	found->second->EnterScope();
}

void ExitEnvironment(const node::Environment*)
{
	KY_ASSERT(!EnteredStack().empty());
	std::unique_ptr<EnteredEnvironment> entered = std::move(EnteredStack().back());
	EnteredStack().pop_back();
	if (!entered)
	{
		return;
	}
	// The scopes close first: leaving the outermost entry may free the
	// environment, isolate included, which must then be entered nowhere.
	OMPtr<IScriptRuntime> keep(static_cast<IScriptRuntime*>(entered->runtime));
	NodeScriptRuntime* runtime = entered->runtime;
	entered.reset();
	runtime->LeaveScope();
}
}

void InstallScopeHandlers()
{
	node::SetScopeHandler(&EnterEnvironment, &ExitEnvironment);
}

void RegisterEnvironment(const node::Environment* environment, NodeScriptRuntime* runtime)
{
	Environments()[environment] = runtime;
}

void UnregisterEnvironment(const node::Environment* environment)
{
	Environments().erase(environment);
}

RuntimePush::RuntimePush(NodeScriptRuntime* runtime) : m_runtime(static_cast<IScriptRuntime*>(runtime))
{
	GetHandler()->PushRuntime(m_runtime.GetRef());
}

RuntimePush::~RuntimePush()
{
	GetHandler()->PopRuntime(m_runtime.GetRef());
}
}
