#include "EventFragments.h"

#include "BitBuffer.h"

#include <span>

namespace ky
{
namespace
{
constexpr int kHeaderBits = 108;
}

// The header is 108 bits, so the data starts four bits into byte 13: each
// data byte is split across two packet bytes.
size_t WriteFragmentPacket(uint8_t* out, uint64_t eventId, uint32_t index, uint32_t count, std::string_view data)
{
	using Bits = unsigned __int128;
	Bits header = Bits(uint32_t(eventId)) << 76 | Bits(uint32_t(eventId >> 32)) << 44 | Bits(index & 0x1FFFF) << 27 |
	              Bits(count & 0x1FFFF) << 10 | Bits(data.size() & 0x3FF);
	for (int i = 0; i < 13; ++i)
	{
		out[i] = uint8_t(header >> (100 - 8 * i));
	}
	uint8_t carry = uint8_t(uint8_t(header) << 4);
	uint8_t* body = out + 13;
	for (unsigned char byte : data)
	{
		*body++ = uint8_t(carry | byte >> 4);
		carry = uint8_t(byte << 4);
	}
	*body = carry;
	return kFragmentHeaderBytes + data.size();
}

std::string WriteFragmentPacket(uint64_t eventId, uint32_t index, uint32_t count, std::string_view data)
{
	std::string packet(kFragmentHeaderBytes + data.size(), '\0');
	WriteFragmentPacket(reinterpret_cast<uint8_t*>(packet.data()), eventId, index, count, data);
	return packet;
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
