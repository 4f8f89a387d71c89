#pragma once

// net::Buffer: a read/write cursor over a growable byte vector whose bytes
// are shared between copies, so one received packet can be handed to several
// readers without copying. Numbers are stored as raw bytes (little-endian on
// every supported processor); the buffer never changes byte order.
//
// A buffer and its cursor belong to one thread at a time. Copies may cross
// threads: the sharing is counted atomically, the bytes are not locked.

#include "KyExport.h"

#include <cstddef>
#include <cstdint>
#include <memory>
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
	// Takes the bytes over without copying them.
	explicit Buffer(std::vector<uint8_t>&& bytes);

	Buffer(const Buffer& other);
	Buffer(Buffer&& other) noexcept;
	Buffer& operator=(const Buffer& other);
	Buffer& operator=(Buffer&& other) noexcept;
	~Buffer();

	std::shared_ptr<std::vector<uint8_t>> GetBytes() const { return m_bytes; }
	const std::vector<uint8_t>& GetData() const { return *m_bytes; }
	const uint8_t* GetBuffer() const { return m_bytes->data(); }
	uint64_t GetLength() const { return m_bytes->size(); }
	uint64_t GetCurOffset() const { return m_curOff; }
	uint64_t GetRemainingBytes() const { return GetLength() - m_curOff; }
	const uint8_t* GetRemainingBytesPtr() const { return m_bytes->data() + m_curOff; }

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
	bool ReadTo(Buffer& other, uint64_t n);
	Buffer Clone() const;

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
	void Initialize();
	void EnsureWritableSize(uint64_t n);

	std::shared_ptr<std::vector<uint8_t>> m_bytes;
	uint64_t m_curOff;
	bool m_end;
};
}
