#include "PacketDataStream.h"

#include <cstring>

namespace ky
{
PacketDataStream::PacketDataStream(uint8_t* buffer, int32_t capacity) : m_buffer(buffer), m_capacity(capacity)
{
}

// The read operations never store through the pointer.
PacketDataStream::PacketDataStream(const uint8_t* buffer, int32_t capacity)
    : PacketDataStream(const_cast<uint8_t*>(buffer), capacity)
{
}

void PacketDataStream::AppendByte(uint8_t byte)
{
	if (m_position < uint32_t(m_capacity))
	{
		m_buffer[m_position++] = byte;
	}
	else
	{
		m_overshoot++;
		m_ok = false;
	}
}

void PacketDataStream::AppendHighFirst(uint64_t value, int count)
{
	for (int shift = (count - 1) * 8; shift >= 0; shift -= 8)
	{
		AppendByte(uint8_t(value >> shift));
	}
}

uint64_t PacketDataStream::ReadHighFirst(int count)
{
	uint64_t value = 0;
	for (int i = 0; i < count; ++i)
	{
		value = (value << 8) | ReadByte();
	}
	return value;
}

void PacketDataStream::AppendVarint(int64_t value)
{
	uint64_t complement = ~uint64_t(value);
	if (value < 0 && complement < 0x100000000ull)
	{
		if (complement <= 0x3)
		{
			AppendByte(uint8_t(0xFC | complement));
		}
		else
		{
			AppendByte(0xF8);
			AppendVarint(int64_t(complement));
		}
		return;
	}

	uint64_t v = uint64_t(value);
	if (v < 0x80)
	{
		AppendByte(uint8_t(v));
	}
	else if (v < 0x4000)
	{
		AppendByte(uint8_t(0x80 | (v >> 8)));
		AppendHighFirst(v, 1);
	}
	else if (v < 0x200000)
	{
		AppendByte(uint8_t(0xC0 | (v >> 16)));
		AppendHighFirst(v, 2);
	}
	else if (v < 0x10000000)
	{
		AppendByte(uint8_t(0xE0 | (v >> 24)));
		AppendHighFirst(v, 3);
	}
	else if (v <= 0xFFFFFFFFull)
	{
		AppendByte(0xF0);
		AppendHighFirst(v, 4);
	}
	else
	{
		AppendByte(0xF4);
		AppendHighFirst(v, 8);
	}
}

void PacketDataStream::AppendBytes(const uint8_t* bytes, uint32_t count)
{
	uint32_t room = Room();
	if (room >= count)
	{
		std::memcpy(m_buffer + m_position, bytes, count);
		m_position += count;
		return;
	}
	std::memset(m_buffer + m_position, 0, room);
	m_position = uint32_t(m_capacity);
	m_overshoot += count - room;
	m_ok = false;
}

int64_t PacketDataStream::ReadVarint()
{
	if (Room() == 0)
	{
		m_ok = false;
		return 0;
	}
	uint64_t first = ReadByte();
	if ((first & 0x80) == 0x00)
	{
		return int64_t(first & 0x7F);
	}
	if ((first & 0xC0) == 0x80)
	{
		return int64_t(((first & 0x3F) << 8) | ReadHighFirst(1));
	}
	if ((first & 0xE0) == 0xC0)
	{
		return int64_t(((first & 0x1F) << 16) | ReadHighFirst(2));
	}
	if ((first & 0xF0) == 0xE0)
	{
		return int64_t(((first & 0x0F) << 24) | ReadHighFirst(3));
	}
	switch (first & 0xFC)
	{
		case 0xF0:
			return int64_t(ReadHighFirst(4));
		case 0xF4:
			return int64_t(ReadHighFirst(8));
		case 0xF8:
			return ~ReadVarint();
		default:
			return ~int64_t(first & 0x03);
	}
}

uint8_t PacketDataStream::ReadByte()
{
	if (Room() == 0)
	{
		m_ok = false;
		return 0;
	}
	return m_buffer[m_position++];
}

uint32_t PacketDataStream::Skip(uint32_t count)
{
	if (Room() >= count)
	{
		m_position += count;
		return count;
	}
	m_ok = false;
	return 0;
}
}
