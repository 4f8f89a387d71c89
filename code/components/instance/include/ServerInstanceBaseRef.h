#pragma once

// How resource-level code finds the server instance that owns a resource
// manager: the manager's registry holds one of these. The pointer does not
// own the instance, which outlives its managers.

#include "Registry.h"
#include "ServerInstanceBase.h"
#include "fwRefCountable.h"

namespace ky
{
class ServerInstanceBaseRef : public fwRefCountable
{
public:
	explicit ServerInstanceBaseRef(ServerInstanceBase* instance) : m_instance(instance) {}

	ServerInstanceBase* Get() const { return m_instance; }

private:
	ServerInstanceBase* m_instance;
};
}

DECLARE_INSTANCE_TYPE(ky::ServerInstanceBaseRef)
