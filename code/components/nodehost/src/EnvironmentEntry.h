#pragma once

// How the runtime enters an environment. The scope handlers installed in the
// node library map each environment to its runtime; the enter handler makes
// that runtime current on the process-wide script runtime handler (which
// takes the handler's recursive lock until the matching exit) and enters the
// isolate (with its locker), a handle scope and the context; the exit
// handler undoes it. The library calls them itself wherever its native code
// starts running JavaScript (callbacks, timers, thread-pool completions,
// N-API scopes); everything the runtime does in an environment (its loop,
// its platform tasks, its calls into JavaScript) happens inside an
// EnvironmentEntry as well, whose notifier calls the same handlers, so the
// runtime is current wherever the library's notifiers begin.
//
// Threads: the script thread. The map and the stack of entered
// environments are touched only there.

#include "ScriptInterfaces.h"

#include <node.h>

namespace ky
{
class NodeScriptRuntime;

void InstallScopeHandlers();
void RegisterEnvironment(const node::Environment* environment, NodeScriptRuntime* runtime);
void UnregisterEnvironment(const node::Environment* environment);

// Makes a runtime current on the script runtime handler for its lifetime.
class RuntimePush
{
public:
	explicit RuntimePush(NodeScriptRuntime* runtime);
	~RuntimePush();

	RuntimePush(const RuntimePush&) = delete;
	RuntimePush& operator=(const RuntimePush&) = delete;

private:
	OMPtr<IScriptRuntime> m_runtime;
};

class EnvironmentEntry
{
public:
	EnvironmentEntry(node::Environment* environment) : m_notifier(environment) {}

private:
	node::ScopeNotifier m_notifier;
};
}
