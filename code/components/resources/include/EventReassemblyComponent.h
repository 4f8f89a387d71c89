#pragma once

// Large script events as numbered fragments of at most 1023 bytes: sent to
// each target at the event's own rate, sent again until acknowledged, and
// joined on the receiving side into one queued resource event whose source
// is "net:" and the sender's id. Peers are plain integer ids; the network is
// reached only through the host's sink.
//
// A target that never acknowledges would keep its events, and have them
// sent again, for as long as it stays. So an event falls overdue for a
// target once it has been sent to it for ten seconds in which the target
// acknowledged no fragment of any event (it stopped reading), or once it is
// still not whole ten seconds after its first sweep ended plus as long again
// as that sweep took (it acknowledges all but a few, or one at a time). A
// target with more than the sink's bound of overdue events waiting when
// another falls overdue is forgotten, with all it held, and the host told;
// one event larger than the bound drops no one by itself. A reader that
// acknowledges as fragments come has nothing overdue, however much a
// script queues for it at once.
//
// Threads: one reader/writer lock guards all state. The sink is called with
// it held exclusively and must not call back in, but for
// OnTargetBacklogFull, which the tick calls once it has let the lock go. In
// the server the network thread ticks, the main thread handles packets and
// triggers events.

#include "ComponentHolder.h"
#include "KyExport.h"
#include "Registry.h"
#include "fwRefCountable.h"

#include <string_view>

namespace ky
{
class ResourceManager;

// Sixteen events of 1 MiB.
constexpr uint64_t kDefaultTargetBacklogBytes = 16 * 1024 * 1024;

// The host's side; the component never owns it.
class KY_EXPORT EventReassemblySink
{
public:
	virtual void SendPacket(int target, std::string_view data) = 0;

	// Asked once per completed received event; true discards it.
	virtual bool LimitEvent(int source);

	// Bytes of overdue events one target may have waiting; asked once a tick.
	virtual uint64_t TargetBacklogBytes();

	// The target had more than TargetBacklogBytes overdue when another event
	// fell overdue; `waitingBytes` counts that one too. The component has
	// already forgotten the target, as when it is unregistered; the host is
	// to drop it. Called once per target, from the tick, without the lock.
	virtual void OnTargetBacklogFull(int target, uint64_t waitingBytes);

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
