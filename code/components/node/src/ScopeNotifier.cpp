#include "NodeScopeNotifier.h"

#include <node.h>

namespace node
{
namespace
{
// Written before any environment runs, read from then on; see the header.
ScopeHandler& EnterHandler()
{
	static ScopeHandler handler;
	return handler;
}

ScopeHandler& ExitHandler()
{
	static ScopeHandler handler;
	return handler;
}

const Environment* EnvironmentOf(v8::Isolate* isolate)
{
	if (!isolate || !isolate->InContext())
	{
		return nullptr;
	}
	v8::HandleScope handleScope(isolate);
	return GetCurrentEnvironment(isolate->GetCurrentContext());
}
}

void SetScopeHandler(const ScopeHandler& enterHandler, const ScopeHandler& exitHandler)
{
	EnterHandler() = enterHandler;
	ExitHandler() = exitHandler;
}

ScopeNotifier::ScopeNotifier(v8::Isolate* isolate) : ScopeNotifier(const_cast<Environment*>(EnvironmentOf(isolate)))
{
}

ScopeNotifier::ScopeNotifier(Environment* environment) : m_environment(environment)
{
	if (m_environment && EnterHandler())
	{
		EnterHandler()(m_environment);
	}
}

ScopeNotifier::~ScopeNotifier()
{
	if (m_environment && ExitHandler())
	{
		ExitHandler()(m_environment);
	}
}
}
