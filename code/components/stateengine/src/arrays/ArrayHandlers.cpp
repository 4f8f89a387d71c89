/*
 * Stores the clients' writes to shared array elements and passes them on to the other clients. An
 * accepted write replaces the element's bytes, length and owner under the exclusive lock and sets
 * a pending bit for the other slots. A client's later send walks the elements, sends those with
 * its bit set and clears the bit, so several writes between two sends reach it as one message with
 * the latest contents.
 */
#include "stateengine/src/arrays/ArrayHandlers.h"

#include "stateengine/src/core/GameTraits.h"

#include "NameHash.h"

#include <mutex>

namespace ky
{
namespace
{
constexpr uint32_t kArrayUpdateMessage = HashName("msgArrayUpdate", NameCase::AsWritten);
}

template<int MaxElementSize, int ElementCount>
ArrayHandler<MaxElementSize, ElementCount>::ArrayHandler(uint32_t handlerIndex) : m_handlerIndex(handlerIndex)
{
}

template<int MaxElementSize, int ElementCount>
void ArrayHandler<MaxElementSize, ElementCount>::MarkAllExcept(int element, const ClientRef* writer)
{
	// Slots that no client holds are marked too, so no client list is needed here. Relaxed order
	// is enough, as both callers hold m_lock exclusive.
	for (auto& word : m_pendingClients[element])
	{
		word.store(~uint64_t(0), std::memory_order_relaxed);
	}
	if (writer && (*writer)->HasSlotId() && (*writer)->GetSlotId() < kSlots)
	{
		const uint32_t slot = (*writer)->GetSlotId();
		// Slot 130 is bit 2 of word 2: 130 / 64 = 2 and 130 % 64 = 2.
		m_pendingClients[element][slot / 64].fetch_and(~(uint64_t(1) << (slot % 64)), std::memory_order_relaxed);
	}
}

template<int MaxElementSize, int ElementCount>
bool ArrayHandler<MaxElementSize, ElementCount>::ReceiveUpdate(const ClientRef& client, net::Buffer& buffer)
{
	std::unique_lock lock(m_lock);
	const uint16_t element = buffer.Read<uint16_t>();
	const uint16_t length = buffer.Read<uint16_t>();
	// With 50 elements of 128 bytes, element 49 and length 128 are the last accepted; element 50
	// or length 129 is refused before anything is stored.
	if (element >= ElementCount || length > MaxElementSize ||
	    (game::kServed.refusesShortArrayWrite && !buffer.CanRead(length)))
	{
		return false;
	}
	// An owner that no longer exists locks to null, which leaves its element free to take.
	ClientRef owner = m_elementOwners[element].lock();
	if (owner && owner.get() != client.get())
	{
		return false;
	}
	m_elementOwners[element] = length != 0 ? ClientWeakRef(client) : ClientWeakRef();
	// A short message the game lets through leaves zeros where its data is
	// missing.
	buffer.Read(m_elementData[element], length);
	m_elementLengths[element] = length;
	MarkAllExcept(element, &client);
	return true;
}

template<int MaxElementSize, int ElementCount>
void ArrayHandler<MaxElementSize, ElementCount>::SendPending(const ClientRef& client)
{
	if (!client->HasSlotId() || client->GetSlotId() >= kSlots)
	{
		return;
	}
	const uint32_t slot = client->GetSlotId();
	const uint64_t bit = uint64_t(1) << (slot % 64);
	std::shared_lock lock(m_lock);
	for (int element = 0; element < ElementCount; ++element)
	{
		std::atomic<uint64_t>& word = m_pendingClients[element][slot / 64];
		if ((word.load(std::memory_order_relaxed) & bit) == 0)
		{
			continue;
		}
		if (ClientRef owner = m_elementOwners[element].lock())
		{
			const uint32_t length = m_elementLengths[element];
			net::Buffer message;
			message.Write<uint32_t>(kArrayUpdateMessage);
			message.Write<uint8_t>(uint8_t(m_handlerIndex));
			message.Write<uint16_t>(uint16_t(owner->GetNetId()));
			message.Write<uint32_t>(uint32_t(element));
			message.Write<uint32_t>(length);
			if (length != 0)
			{
				message.Write(m_elementData[element], length);
			}
			client->SendPacket(0, message, NetPacketType_Reliable);
		}
		// Cleared under the same shared lock as the send: a newer write needs the lock exclusive,
		// so its mark cannot be set in between and lost. Without a live owner the bit is cleared
		// with nothing sent. Atomic, as up to 64 clients share the word.
		word.fetch_and(~bit, std::memory_order_relaxed);
	}
}

template<int MaxElementSize, int ElementCount>
void ArrayHandler<MaxElementSize, ElementCount>::RemoveClient(const ClientRef& client)
{
	std::unique_lock lock(m_lock);
	const bool hasMark = client->HasSlotId() && client->GetSlotId() < kSlots;
	const uint32_t slot = client->GetSlotId();
	for (int element = 0; element < ElementCount; ++element)
	{
		if (hasMark)
		{
			m_pendingClients[element][slot / 64].fetch_and(~(uint64_t(1) << (slot % 64)), std::memory_order_relaxed);
		}
		ClientRef owner = m_elementOwners[element].lock();
		if (owner && owner.get() == client.get())
		{
			m_elementOwners[element] = ClientWeakRef();
			m_elementLengths[element] = 0;
			MarkAllExcept(element, nullptr);
		}
	}
}

// Each game's handlers are one instantiation, chosen by the served layout.
template class ArrayHandler<game::Gta5::kArrayHandlers.elementSize, game::Gta5::kArrayHandlers.elementCount>;
template class ArrayHandler<game::Rdr3::kArrayHandlers.elementSize, game::Rdr3::kArrayHandlers.elementCount>;

namespace
{
template<typename Game>
constexpr bool Lays(const game::ArrayHandlerLayout& layout)
{
	return layout.elementSize == Game::kArrayHandlers.elementSize && layout.elementCount == Game::kArrayHandlers.elementCount;
}

template<typename Game>
using ArrayHandlerOf = ArrayHandler<Game::kArrayHandlers.elementSize, Game::kArrayHandlers.elementCount>;

std::shared_ptr<ArrayHandlerBase> MakeArrayHandler(const game::ArrayHandlerLayout& layout, uint8_t index)
{
	// The two layouts differ only in element count, 400 against 50; one that is not Rdr3's gets
	// the Gta5 handler.
	if (Lays<game::Rdr3>(layout))
	{
		return std::make_shared<ArrayHandlerOf<game::Rdr3>>(index);
	}
	return std::make_shared<ArrayHandlerOf<game::Gta5>>(index);
}
}

ArrayHandlerSet::ArrayHandlerSet()
{
	const game::ArrayHandlerLayout& layout = game::kServed.arrayHandlers;
	// Indices the layout does not name stay null (18 of 20 for Gta5, which names 4 and 7), so
	// users test a handler before calling it. Each index must be below kHandlers.
	for (uint8_t index : layout.indices)
	{
		handlers[index] = MakeArrayHandler(layout, index);
	}
}
}
