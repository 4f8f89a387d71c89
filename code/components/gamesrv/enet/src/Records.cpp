// The ENet records come from pools, so that a steady packet flow touches no
// heap; a small packet's bytes live in its record, a larger one's and the
// rest use the heap.

#include "Internal.h"

#include "core/ObjectPool.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace ky::enet
{
namespace
{
template<typename T>
using RecordPool = object_pool<T, 1048576>;

// Most packets a game exchanges are a few hundred bytes at most; a bulk of
// them alive at once outgrows the heap's per-thread caches, so that taking
// their bytes from it cost more than the rest of the packet's handling.
constexpr size_t kInlinePacketBytes = 256;

struct PacketRecord
{
	// The bytes are left as they are: they are written before they are read.
	PacketRecord() : packet{} {}

	ENetPacket packet;
	alignas(std::max_align_t) uint8_t bytes[kInlinePacketBytes];
};
static_assert(std::is_standard_layout_v<PacketRecord>);

RecordPool<ENetOutgoingCommand> g_outgoingCommands;
RecordPool<ENetIncomingCommand> g_incomingCommands;
RecordPool<ENetAcknowledgement> g_acknowledgements;
RecordPool<PacketRecord> g_packets;

PacketRecord* RecordOf(ENetPacket* packet)
{
	// The packet is the record's first member.
	return reinterpret_cast<PacketRecord*>(packet);
}

template<typename T>
T* NewRecord(RecordPool<T>& pool)
{
	return new (pool.Allocate()) T{};
}

template<typename T>
void DeleteRecord(RecordPool<T>& pool, T* record)
{
	record->~T();
	pool.Release(record);
}
}

void* enet_malloc(size_t size)
{
	void* memory = std::malloc(size ? size : 1);
	if (!memory)
	{
		std::fprintf(stderr, "ENet: out of memory for %zu bytes\n", size);
		std::abort();
	}
	return memory;
}

void enet_free(void* memory)
{
	std::free(memory);
}

ENetOutgoingCommand* NewOutgoingCommand()
{
	return NewRecord(g_outgoingCommands);
}

void DeleteOutgoingCommand(ENetOutgoingCommand* command)
{
	DeleteRecord(g_outgoingCommands, command);
}

ENetIncomingCommand* NewIncomingCommand()
{
	return NewRecord(g_incomingCommands);
}

void DeleteIncomingCommand(ENetIncomingCommand* command)
{
	DeleteRecord(g_incomingCommands, command);
}

ENetAcknowledgement* NewAcknowledgement()
{
	return NewRecord(g_acknowledgements);
}

void DeleteAcknowledgement(ENetAcknowledgement* acknowledgement)
{
	DeleteRecord(g_acknowledgements, acknowledgement);
}

ENetPacket* enet_packet_create(const void* data, size_t dataLength, uint32_t flags)
{
	PacketRecord* record = NewRecord(g_packets);
	ENetPacket* packet = &record->packet;
	if (flags & ENET_PACKET_FLAG_NO_ALLOCATE)
	{
		packet->data = static_cast<uint8_t*>(const_cast<void*>(data));
	}
	else if (dataLength > 0)
	{
		packet->data =
		    dataLength <= kInlinePacketBytes ? record->bytes : static_cast<uint8_t*>(enet_malloc(dataLength));
		if (data)
		{
			std::memcpy(packet->data, data, dataLength);
		}
	}
	packet->flags = flags;
	packet->dataLength = dataLength;
	return packet;
}

void enet_packet_destroy(ENetPacket* packet)
{
	if (!packet)
	{
		return;
	}
	if (packet->freeCallback)
	{
		packet->freeCallback(packet);
	}
	PacketRecord* record = RecordOf(packet);
	if (!(packet->flags & ENET_PACKET_FLAG_NO_ALLOCATE) && packet->data != record->bytes)
	{
		enet_free(packet->data);
	}
	DeleteRecord(g_packets, record);
}

void ReleasePacket(ENetPacket* packet, bool sent)
{
	if (--packet->referenceCount == 0)
	{
		if (sent)
		{
			packet->flags |= ENET_PACKET_FLAG_SENT;
		}
		enet_packet_destroy(packet);
	}
}
}
