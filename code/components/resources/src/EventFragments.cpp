#include "EventFragments.h"

#include "BitBuffer.h"

#include <span>

namespace ky
{
namespace
{
constexpr int kHeaderBits = 108;
}

std::string WriteFragmentPacket(uint64_t eventId, uint32_t index, uint32_t count, std::string_view data)
{
	BitBuffer buffer(kFragmentHeaderBytes + data.size());
	buffer.WriteFixed<32>(uint32_t(eventId));
	buffer.WriteFixed<32>(uint32_t(eventId >> 32));
	buffer.WriteFixed<17>(index);
	buffer.WriteFixed<17>(count);
	buffer.WriteFixed<10>(uint32_t(data.size()));
	buffer.WriteBitArray(reinterpret_cast<const uint8_t*>(data.data()), int(data.size() * 8));
	return {reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()};
}

std::optional<EventFragment> ReadFragmentPacket(std::string_view packet)
{
	if (packet.size() < kFragmentHeaderBytes)
	{
		return std::nullopt;
	}
	BitBuffer reader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(packet.data()), packet.size()));
	uint32_t low = 0, high = 0, length = 0;
	EventFragment fragment;
	reader.ReadFixed<32>(low);
	reader.ReadFixed<32>(high);
	reader.ReadFixed<17>(fragment.index);
	reader.ReadFixed<17>(fragment.count);
	reader.ReadFixed<10>(length);
	fragment.eventId = uint64_t(high) << 32 | low;
	// A length the packet cannot hold is not this fragment: the caller
	// stores and acknowledges nothing, so the sender sends it again.
	if (kHeaderBits + int64_t(length) * 8 > reader.GetMaxBit())
	{
		return std::nullopt;
	}
	fragment.data.resize(length);
	reader.ReadBitArray(reinterpret_cast<uint8_t*>(fragment.data.data()), int(length * 8));
	return fragment;
}
}
