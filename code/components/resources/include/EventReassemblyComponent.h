#pragma once

// Large script events as numbered fragments of at most 1023 bytes: sent to
// each target at the event's own rate, sent again until acknowledged, and
// joined on the receiving side into one queued resource event whose source
// is "net:" and the sender's id. Peers are plain integer ids; the network is
// reached only through the host's sink.
//
// Threads: one reader/writer lock guards all state. The sink is called with
// it held exclusively and must not call back in. In the server the network
// thread ticks, the main thread handles packets and triggers events.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "fwRefCountable.h"

#include <string_view>

namespace ky
{
class ResourceManager;

// The host's side; the component never owns it.
class KY_EXPORT EventReassemblySink
{
public:
	virtual void SendPacket(int target, std::string_view data) = 0;

	// Asked once per completed received event; true discards it.
	virtual bool LimitEvent(int source);

protected:
	~EventReassemblySink() = default;
};

class KY_EXPORT EventReassemblyComponent : public fwRefCountable, public IAttached<ResourceManager>
{
public:
	virtual void SetSink(EventReassemblySink* sink) = 0;
	virtual void RegisterTarget(int id) = 0;
	virtual void UnregisterTarget(int id) = 0;
	virtual void HandlePacket(int source, std::string_view data) = 0;
	// target -1 sends to every registered target. The name is sent as given
	// (with its terminating zero, if any): one over 65,535 bytes is not sent.
	virtual void TriggerEvent(int target, std::string_view eventName, std::string_view eventPayload,
	                          int bytesPerSecond) = 0;
	virtual void NetworkTick() = 0;

	static fwRefContainer<EventReassemblyComponent> Create();
};
}

DECLARE_INSTANCE_TYPE(ky::EventReassemblyComponent)
