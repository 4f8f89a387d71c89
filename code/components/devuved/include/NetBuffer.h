#pragma once

// net::Buffer: a read/write cursor over a growable byte array whose bytes
// are shared between copies, so one received packet can be handed to several
// readers without copying. Numbers are stored as raw bytes (little-endian on
// every supported processor); the buffer never changes byte order.
//
// The shared bytes and their count of holders are one allocation, which a
// buffer made with its size or its bytes never leaves; only growth past
// that room moves the bytes to an array of their own.
//
// A buffer and its cursor belong to one thread at a time. Copies may cross
// threads: the sharing is counted atomically, the bytes are not locked.

#include "KyExport.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

namespace net
{
class KY_EXPORT Buffer
{
public:
	Buffer();
	explicit Buffer(uint64_t length);
	Buffer(const uint8_t* bytes, uint64_t length);
	explicit Buffer(const std::vector<uint8_t>& bytes);

	// An empty buffer with room for `capacity` bytes in its one allocation.
	static Buffer WithRoom(uint64_t capacity);

	Buffer(const Buffer& other);
	Buffer(Buffer&& other) noexcept;
	Buffer& operator=(const Buffer& other);
	Buffer& operator=(Buffer&& other) noexcept;
	~Buffer();

	std::span<const uint8_t> GetData() const { return {m_bytes->data, m_bytes->length}; }
	const uint8_t* GetBuffer() const { return m_bytes->data; }
	uint64_t GetLength() const { return m_bytes->length; }
	uint64_t GetCurOffset() const { return m_curOff; }
	uint64_t GetRemainingBytes() const { return GetLength() - m_curOff; }
	const uint8_t* GetRemainingBytesPtr() const { return m_bytes->data + m_curOff; }

	// The length tests are written as "n against what remains" so that a
	// length taken from the wire cannot overflow the sum cursor + n.
	bool CanRead(uint64_t n) const { return n <= GetRemainingBytes(); }
	bool EndsAfterRead(uint64_t n) const { return n >= GetRemainingBytes(); }
	bool IsAtEnd() const { return m_end || m_curOff == GetLength(); }

	void Seek(uint64_t offset);
	void Reset() { m_curOff = 0; }

	// Past the end: false, `n` zero bytes written, cursor unchanged.
	bool Read(void* destination, uint64_t n);
	void Write(const void* source, uint64_t n);
	// Writes at the cursor as Write does, with the bytes a writer puts in
	// place itself (a compressor): `fill` gets room for `room` bytes and
	// returns how many it wrote.
	template<typename Fill>
	void WriteInPlace(uint64_t room, Fill&& fill)
	{
		Reserve(room);
		const uint64_t written = fill(m_bytes->data + m_curOff);
		Written(written);
	}
	bool ReadTo(Buffer& other, uint64_t n);
	Buffer Clone() const;
	// Asks for the line of the bytes' header (and their first bytes), for
	// a reader on another thread than the writer that comes to them soon.
	// Inlined early, or the call is taken for one without effect.
	[[gnu::always_inline]] void PrefetchBytes() const { __builtin_prefetch(m_bytes); }

	template<typename T>
	T Read()
	{
		static_assert(std::is_trivially_copyable_v<T>);
		T value;
		Read(&value, sizeof(T));
		return value;
	}

	template<typename T>
	void Write(const T& value)
	{
		static_assert(std::is_trivially_copyable_v<T>);
		Write(&value, sizeof(T));
	}

private:
	// The shared bytes: `data` is the room that follows this header in its
	// allocation, or after growth an array of their own.
	struct Bytes
	{
		std::atomic<uint32_t> holders;
		uint64_t length;
		uint64_t capacity;
		uint8_t* data;

		uint8_t* Room() { return reinterpret_cast<uint8_t*>(this + 1); }
	};

	explicit Buffer(Bytes* bytes);
	static Bytes* MakeBytes(uint64_t length, uint64_t capacity);
	void Release();
	// Room for n bytes at the cursor; the length stays.
	void Reserve(uint64_t n);
	// Moves the cursor past n bytes written at it, the length with it.
	void Written(uint64_t n);
	void EnsureWritableSize(uint64_t n);

	Bytes* m_bytes;
	uint64_t m_curOff = 0;
	bool m_end = false;
};
}
