#pragma once

// ky::ServerEventComponent: script events sent to clients as msgNetEvent
// messages, reliably on channel 0.
//
// Threads: any; the packets go through each client's send path.

#include "KyExport.h"
#include "Registry.h"
#include "ServerInstanceBase.h"
#include "fwRefCountable.h"

#include <cstddef>
#include <optional>
#include <string>

namespace ky
{
class KY_EXPORT ServerEventComponent : public fwRefCountable, public IAttached<ServerInstanceBase>
{
public:
	void AttachToObject(ServerInstanceBase* instance) override { m_instance = instance; }

	// The target is a net id in decimal; without one every client gets it.
	virtual void TriggerClientEvent(const std::string& eventName, const void* data, size_t size,
	                                const std::optional<std::string>& target = std::nullopt);

private:
	ServerInstanceBase* m_instance = nullptr;
};
}

DECLARE_INSTANCE_TYPE(ky::ServerEventComponent)
