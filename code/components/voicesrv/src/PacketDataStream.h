#pragma once

// A byte stream over a caller's buffer for the variable-length integers of
// voice packets. It never reads or writes outside the buffer: running past
// the end clears IsOk() (and counts what did not fit when writing), so a
// caller checks once at the end instead of after every step.

#include <cstddef>
#include <cstdint>

namespace ky
{
class PacketDataStream
{
public:
	PacketDataStream(uint8_t* buffer, int32_t capacity);
	// A reader over bytes it never writes to.
	PacketDataStream(const uint8_t* buffer, int32_t capacity);

	void AppendVarint(int64_t value);
	void AppendBytes(const uint8_t* bytes, uint32_t count);
	int64_t ReadVarint();
	uint8_t ReadByte();
	// count when it moved that far, else 0 with the position unchanged.
	uint32_t Skip(uint32_t count);

	uint32_t Position() const { return m_position; }
	int32_t Capacity() const { return m_capacity; }
	// The bytes a write could not hold.
	uint32_t Overshoot() const { return m_overshoot; }
	bool IsOk() const { return m_ok; }

private:
	uint32_t Room() const { return uint32_t(m_capacity) - m_position; }
	void AppendByte(uint8_t byte);
	// Big-endian, the most significant of `count` bytes first.
	void AppendHighFirst(uint64_t value, int count);
	uint64_t ReadHighFirst(int count);

	uint8_t* m_buffer;
	int32_t m_capacity;
	uint32_t m_position = 0;
	uint32_t m_overshoot = 0;
	bool m_ok = true;
};
}
