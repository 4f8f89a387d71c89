#pragma once

// A fuzz input read as a script, a field at a time; zeros (or nothing) once
// it runs out, so every input is a whole script.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzz
{
class Script
{
public:
	Script(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

	bool Done() const { return m_at >= m_size; }

	uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }

	uint16_t Word() { return uint16_t(Byte() << 8 | Byte()); }

	uint32_t Long() { return uint32_t(Word()) << 16 | Word(); }

	// Up to `length` bytes, fewer where the input ends.
	std::vector<uint8_t> Bytes(size_t length)
	{
		size_t taken = Available(length);
		std::vector<uint8_t> out(m_data + m_at, m_data + m_at + taken);
		m_at += taken;
		return out;
	}

	// Up to `length` bytes as text, fewer where the input ends.
	std::string Text(size_t length)
	{
		size_t taken = Available(length);
		std::string out(reinterpret_cast<const char*>(m_data + m_at), taken);
		m_at += taken;
		return out;
	}

private:
	size_t Available(size_t length) const { return std::min(length, m_size - std::min(m_at, m_size)); }

	const uint8_t* m_data;
	size_t m_size;
	size_t m_at = 0;
};
}
