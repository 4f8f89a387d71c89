#pragma once

// ky::ServerEventComponent: script events sent to clients as msgNetEvent
// messages, reliably on channel 0.
//
// Threads: any; the packets go through each client's send path.

#include "KyExport.h"
#include "Registry.h"
#include "ServerInstanceBase.h"
#include "fwRefCountable.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ky
{
class KY_EXPORT ServerEventComponent : public fwRefCountable, public IAttached<ServerInstanceBase>
{
public:
	void AttachToObject(ServerInstanceBase* instance) override { m_instance = instance; }

	// The message gives the name with its terminating zero a 16-bit length:
	// a longer name would wrap, and the client would read the rest of the
	// name as the payload.
	static constexpr size_t kMaxEventNameBytes = 0xFFFE;

	// The target is a client's net id; without one every client gets it.
	// A name longer than kMaxEventNameBytes is not sent.
	virtual void TriggerClientEvent(const std::string& eventName, const void* data, size_t size,
	                                std::optional<uint32_t> target = std::nullopt);

	// The events sent, one for each player an event went to; latent events
	// (sent in pieces by the event reassembly) count themselves here too.
	uint64_t Sent() const { return m_sent.load(std::memory_order_relaxed); }
	void CountSent(uint64_t events) { m_sent.fetch_add(events, std::memory_order_relaxed); }

private:
	ServerInstanceBase* m_instance = nullptr;
	std::atomic<uint64_t> m_sent{0};
};

// A script's client event, direct or latent: a name that does not fit is
// the native's error (std::runtime_error), since the event cannot be sent.
KY_EXPORT void RequireClientEventNameFits(std::string_view native, std::string_view name);
}

DECLARE_INSTANCE_TYPE(ky::ServerEventComponent)
