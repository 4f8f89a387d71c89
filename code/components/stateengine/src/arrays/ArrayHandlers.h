#pragma once

// Script arrays the clients share through the server: rows of fixed-size
// elements per routing bucket. A client that writes an element owns it
// until it writes it empty or leaves; every other client of the bucket is
// sent the element once, at its next sync tick (msgArrayUpdate).
//
// Locks: each handler's lock guards its elements; writes and removals take
// it exclusive, the per-client sends shared (many clients at once), and
// their marks are cleared with atomic bit operations. The engine's
// arrayHandlerSetsLock is always taken before a handler's lock.

#include "clients/Client.h"
#include "NetBuffer.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>

namespace ky
{
class ArrayHandlerBase
{
public:
	virtual ~ArrayHandlerBase() = default;
	// A client's write; false (nothing changes) when it is refused.
	virtual bool ReceiveUpdate(const ClientRef& client, net::Buffer& buffer) = 0;
	// The elements the client has not been sent yet.
	virtual void SendPending(const ClientRef& client) = 0;
	// The client's marks go and its elements are freed.
	virtual void RemoveClient(const ClientRef& client) = 0;
	virtual int GetElementCount() = 0;
	virtual int GetMaxElementSize() = 0;
};

template<int MaxElementSize, int ElementCount>
class ArrayHandler final : public ArrayHandlerBase
{
public:
	// Clients in slots from here on have no mark and are never sent anything.
	static constexpr uint32_t kSlots = 2050;

	explicit ArrayHandler(uint32_t handlerIndex);

	bool ReceiveUpdate(const ClientRef& client, net::Buffer& buffer) override;
	void SendPending(const ClientRef& client) override;
	void RemoveClient(const ClientRef& client) override;
	int GetElementCount() override { return ElementCount; }
	int GetMaxElementSize() override { return MaxElementSize; }

private:
	static constexpr size_t kWords = (kSlots + 63) / 64;

	void MarkAllExcept(int element, const ClientRef* writer);

	uint32_t m_handlerIndex;
	std::shared_mutex m_lock;
	uint32_t m_elementLengths[ElementCount] = {};
	ClientWeakRef m_elementOwners[ElementCount];
	uint8_t m_elementData[ElementCount][MaxElementSize] = {};
	// Per element, a bit per client slot: the client still has to be sent it.
	std::atomic<uint64_t> m_pendingClients[ElementCount][kWords] = {};
};

// The handlers of one routing bucket, by handler index; the game's layout
// names the indices its clients use.
struct ArrayHandlerSet
{
	static constexpr size_t kHandlers = 20;

	ArrayHandlerSet();

	std::array<std::shared_ptr<ArrayHandlerBase>, kHandlers> handlers;
};
}
