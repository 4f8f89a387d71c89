/*
 * Encodes and decodes the variable-length integers of voice packets over a buffer that the caller
 * owns. Writing and reading move the same position, so a stream serves one of the two at a time,
 * starting from the front. The first byte of an integer tells how many bytes follow. Nothing here
 * sets ok again once it has been cleared, and a read past the end yields zero.
 */
#include "datastream.h"

#include <cstring>

namespace
{
uint32_t Room(const PacketDataStream& stream)
{
	// Cannot wrap while capacity is not negative, because position is checked against the room
	// before each move.
	return uint32_t(stream.capacity) - stream.position;
}

void AppendByte(PacketDataStream& stream, uint8_t byte)
{
	if (stream.position < uint32_t(stream.capacity))
	{
		stream.buffer[stream.position++] = byte;
	}
	else
	{
		stream.overshoot++;
		stream.ok = false;
	}
}

// Big-endian, the most significant of `count` bytes first.
void AppendHighFirst(PacketDataStream& stream, uint64_t value, int count)
{
	for (int shift = (count - 1) * 8; shift >= 0; shift -= 8)
	{
		// The cast keeps the low byte only, so callers pass the whole value and just its lowest
		// count bytes are written.
		AppendByte(stream, uint8_t(value >> shift));
	}
}

uint64_t ReadHighFirst(PacketDataStream& stream, int count)
{
	uint64_t value = 0;
	for (int i = 0; i < count; ++i)
	{
		value = (value << 8) | PdsReadByte(stream);
	}
	return value;
}
}

PacketDataStream PdsCreate(uint8_t* buffer, int32_t capacity)
{
	PacketDataStream stream;
	stream.buffer = buffer;
	stream.capacity = capacity;
	return stream;
}

PacketDataStream PdsCreate(const uint8_t* buffer, int32_t capacity)
{
	// The read operations never store through the pointer.
	return PdsCreate(const_cast<uint8_t*>(buffer), capacity);
}

void PdsAppendVarint(PacketDataStream& stream, int64_t value)
{
	// For a negative value the complement is its magnitude less one: -1 gives 0 and becomes the
	// single byte 0xFC, -5 gives 4 and becomes 0xF8 followed by 4. When the complement needs more
	// than 32 bits, the value goes out below as 0xF4 and eight bytes.
	uint64_t complement = ~uint64_t(value);
	if (value < 0 && complement < 0x100000000ull)
	{
		if (complement <= 0x3)
		{
			AppendByte(stream, uint8_t(0xFC | complement));
		}
		else
		{
			AppendByte(stream, 0xF8);
			PdsAppendVarint(stream, int64_t(complement));
		}
		return;
	}

	uint64_t v = uint64_t(value);
	if (v < 0x80)
	{
		AppendByte(stream, uint8_t(v));
	}
	else if (v < 0x4000)
	{
		// 300 is 0x012C, so it is written as 0x81 0x2C.
		AppendByte(stream, uint8_t(0x80 | (v >> 8)));
		AppendHighFirst(stream, v, 1);
	}
	else if (v < 0x200000)
	{
		AppendByte(stream, uint8_t(0xC0 | (v >> 16)));
		AppendHighFirst(stream, v, 2);
	}
	else if (v < 0x10000000)
	{
		AppendByte(stream, uint8_t(0xE0 | (v >> 24)));
		AppendHighFirst(stream, v, 3);
	}
	else if (v <= 0xFFFFFFFFull)
	{
		AppendByte(stream, 0xF0);
		AppendHighFirst(stream, v, 4);
	}
	else
	{
		AppendByte(stream, 0xF4);
		AppendHighFirst(stream, v, 8);
	}
}

void PdsAppendBytes(PacketDataStream& stream, const uint8_t* bytes, uint32_t count)
{
	uint32_t room = Room(stream);
	if (room >= count)
	{
		std::memcpy(stream.buffer + stream.position, bytes, count);
		stream.position += count;
		return;
	}
	// A block that does not fit is dropped whole and the remaining room zeroed, so no stale bytes
	// are left there.
	std::memset(stream.buffer + stream.position, 0, room);
	stream.position = uint32_t(stream.capacity);
	stream.overshoot += count - room;
	stream.ok = false;
}

int64_t PdsReadVarint(PacketDataStream& stream)
{
	if (Room(stream) == 0)
	{
		stream.ok = false;
		return 0;
	}
	uint64_t first = PdsReadByte(stream);
	if ((first & 0x80) == 0x00)
	{
		return int64_t(first & 0x7F);
	}
	if ((first & 0xC0) == 0x80)
	{
		return int64_t(((first & 0x3F) << 8) | ReadHighFirst(stream, 1));
	}
	if ((first & 0xE0) == 0xC0)
	{
		return int64_t(((first & 0x1F) << 16) | ReadHighFirst(stream, 2));
	}
	if ((first & 0xF0) == 0xE0)
	{
		return int64_t(((first & 0x0F) << 24) | ReadHighFirst(stream, 3));
	}
	switch (first & 0xFC)
	{
		case 0xF0:
			return int64_t(ReadHighFirst(stream, 4));
		case 0xF4:
			return int64_t(ReadHighFirst(stream, 8));
		case 0xF8:
			return ~PdsReadVarint(stream);
		default:
			// Here the value sits in the low two bits: 0xFE holds 2 and reads as -3.
			return ~int64_t(first & 0x03);
	}
}

uint8_t PdsReadByte(PacketDataStream& stream)
{
	if (Room(stream) == 0)
	{
		stream.ok = false;
		return 0;
	}
	return stream.buffer[stream.position++];
}

uint32_t PdsSkip(PacketDataStream& stream, uint32_t count)
{
	if (Room(stream) >= count)
	{
		stream.position += count;
		return count;
	}
	stream.ok = false;
	return 0;
}
