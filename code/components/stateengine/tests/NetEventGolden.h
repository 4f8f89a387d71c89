#pragma once

// Golden payload checks of network game event records: a body spelled out
// bit by bit, parsed by the record's format, and the payload bytes compared
// with bytes written key by key with explicit msgpack forms.

#include "stateengine/src/events/NetEventFormat.h"

#include "TestBits.h"

#include <gtest/gtest.h>
#include <msgpack.hpp>

#include <cstdint>
#include <initializer_list>
#include <sstream>
#include <string>

namespace netevent_test
{
using ky::netevent::Format;
using ky::netevent::Record;
using sync_test::Bits;

// The expected payload, packed with the msgpack library's own integer
// forms: pack_int64 picks the smallest form for any whole value.
class Expected
{
public:
	Expected& map(uint32_t n)
	{
		m_packer.pack_map(n);
		return *this;
	}
	Expected& array(uint32_t n)
	{
		m_packer.pack_array(n);
		return *this;
	}
	Expected& i(const char* key, int64_t value)
	{
		m_packer.pack(key);
		m_packer.pack_int64(value);
		return *this;
	}
	Expected& b(const char* key, bool value)
	{
		m_packer.pack(key);
		value ? m_packer.pack_true() : m_packer.pack_false();
		return *this;
	}
	// A float key whose value is not whole.
	Expected& f(const char* key, float value)
	{
		m_packer.pack(key);
		m_packer.pack_float(value);
		return *this;
	}
	// A scaled float key: a whole value goes as an integer.
	Expected& n(const char* key, float value)
	{
		if (float(int64_t(value)) == value)
		{
			return i(key, int64_t(value));
		}
		return f(key, value);
	}
	Expected& key(const char* key)
	{
		m_packer.pack(key);
		return *this;
	}
	Expected& u16s(std::initializer_list<uint16_t> ids)
	{
		m_packer.pack_array(uint32_t(ids.size()));
		for (uint16_t id : ids)
		{
			m_packer.pack_uint16(id);
		}
		return *this;
	}

	std::string bytes() const { return std::string(m_buffer.data(), m_buffer.size()); }

private:
	msgpack::sbuffer m_buffer;
	msgpack::packer<msgpack::sbuffer> m_packer{m_buffer};
};

inline std::string Readable(const std::string& bytes)
{
	std::ostringstream out;
	try
	{
		out << msgpack::unpack(bytes.data(), bytes.size()).get();
	}
	catch (const std::exception& error)
	{
		out << "<" << error.what() << ">";
	}
	return out.str();
}

inline Record ParseBits(const Format& format, const Bits& bits)
{
	auto bytes = bits.bytes();
	ky::NetEventBitReader reader(bytes.data(), bytes.size());
	Record record;
	Parse(format, reader, record);
	return record;
}

inline std::string Payload(const Format& format, const Record& record)
{
	msgpack::sbuffer buffer;
	msgpack::packer packer(buffer);
	Serialize(format, record, packer);
	return std::string(buffer.data(), buffer.size());
}

inline void ExpectPayload(const Format& format, const Bits& bits, const Expected& expected)
{
	const std::string got = Payload(format, ParseBits(format, bits));
	EXPECT_EQ(got, expected.bytes()) << format.record << "\n got:  " << Readable(got)
	                                 << "\n want: " << Readable(expected.bytes());
}
}
