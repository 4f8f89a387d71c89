#pragma once

// Scope hooks of the node library. The JavaScript runtime has to know, each
// time native code starts running JavaScript, which Node.js environment that
// code belongs to, so that it can make the resource's runtime current and
// enter its isolate and context. SetScopeHandler installs the process-wide
// pair of handlers; a ScopeNotifier on the native stack calls the enter
// handler when it is made and the exit handler when it goes, so the handlers
// see strictly nested pairs per thread, each pair with one environment.
//
// Node's own sources cannot be changed here, so the notifiers Node would
// carry around its own handle scopes do not exist: the embedder puts one
// around every entry of its own (running the loop, its platform tasks, its
// calls into JavaScript), which covers every callback Node delivers from
// that loop.
//
// Threads: the handler pair is written by SetScopeHandler before any
// environment runs and read without a lock from whichever thread makes a
// notifier.

#include "NodeLibraryExport.h"

#include <functional>

namespace node
{
class Environment;

using ScopeHandler = std::function<void(const Environment*)>;

QUOVAN_NODE_EXPORT void SetScopeHandler(const ScopeHandler& enterHandler, const ScopeHandler& exitHandler);

class QUOVAN_NODE_EXPORT ScopeNotifier
{
public:
	// The environment of the isolate's current context; none when the isolate
	// is in no context or the context is not a Node.js one.
	explicit ScopeNotifier(v8::Isolate* isolate);
	explicit ScopeNotifier(Environment* environment);
	~ScopeNotifier();

	ScopeNotifier(const ScopeNotifier&) = delete;
	ScopeNotifier& operator=(const ScopeNotifier&) = delete;

private:
	const Environment* m_environment;
};
}
