#pragma once

// The bytes a connection received and has not used yet, kept contiguous so
// the head parser reads them in place. Consuming from the front only moves
// an offset; the used space is reclaimed when the buffer empties or the
// dead front outgrows the live bytes, so each byte is moved at most a
// bounded number of times.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace net::http1
{
class ReceiveBuffer
{
public:
	const uint8_t* data() const { return m_bytes.data() + m_begin; }
	size_t size() const { return m_bytes.size() - m_begin; }
	bool empty() const { return size() == 0; }

	void Append(const uint8_t* bytes, size_t length)
	{
		if (m_begin != 0 && m_begin >= size())
		{
			Compact();
		}
		m_bytes.insert(m_bytes.end(), bytes, bytes + length);
	}

	void Consume(size_t length)
	{
		m_begin += length;
		if (m_begin == m_bytes.size())
		{
			m_bytes.clear();
			m_begin = 0;
		}
	}

	// Moves the first `length` bytes out.
	std::vector<uint8_t> Take(size_t length)
	{
		std::vector<uint8_t> out(data(), data() + length);
		Consume(length);
		return out;
	}

private:
	void Compact()
	{
		size_t live = size();
		std::memmove(m_bytes.data(), data(), live);
		m_bytes.resize(live);
		m_begin = 0;
	}

	std::vector<uint8_t> m_bytes;
	size_t m_begin = 0;
};
}
