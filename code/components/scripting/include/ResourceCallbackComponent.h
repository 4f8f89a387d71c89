#pragma once

// Native callbacks that scripts can call like script functions. A component
// registers a callback with its resource manager's ResourceCallbackComponent
// and gets a canonical reference "_kez_internal:0:N"; scripts and other
// components call, duplicate and release it like any function reference.
// The callbacks live in a pseudo-runtime whose parent is a stand-by resource
// named "_kez_internal".
//
// Threads: the callback table takes its own lock; callbacks run on the
// thread that calls them, outside the lock, so a callback may create or
// remove callbacks itself.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "ScriptInterfaces.h"
#include "fwRefCountable.h"

#include <msgpack.hpp>

#include <functional>
#include <string>

namespace ky
{
class ResourceManager;

using NativeCallback = std::function<void(const msgpack::object_handle&)>;

class KY_EXPORT ResourceCallbackComponent : public fwRefCountable
{
public:
	ResourceCallbackComponent(ResourceManager* owner, OMPtr<IScriptRuntime> runtime);
	~ResourceCallbackComponent() override;

	// The canonical reference of the new callback. Its arguments arrive
	// unpacked; every call of it answers the empty msgpack array.
	virtual std::string CreateCallback(NativeCallback callback);
	// The creator is done with the callback of that reference: when no
	// script holds it, it goes now (with what it captured); else it goes
	// with the last holder's release. A reference handed to scripts that
	// nobody took would otherwise stay for the life of the manager.
	void ReleaseCallback(const std::string& reference);

	ResourceManager* GetOwner() const { return m_owner; }
	OMPtr<IScriptRuntime> GetRuntime() const { return m_runtime; }

private:
	ResourceManager* m_owner;
	OMPtr<IScriptRuntime> m_runtime;
};
}

DECLARE_INSTANCE_TYPE(ky::ResourceCallbackComponent)
