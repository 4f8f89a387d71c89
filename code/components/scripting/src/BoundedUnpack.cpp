#include "BoundedUnpack.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace ky
{
namespace
{
constexpr int8_t kFunctionReferenceExtension = 10;
constexpr int8_t kCallbackExtension = 11;

struct VectorExtension
{
	int8_t type;
	uint32_t length;
};

// Two, three and four floats, and a quaternion's four.
constexpr VectorExtension kVectorExtensions[] = {{20, 8}, {21, 12}, {22, 16}, {23, 16}};

// Counts the elements the headers claim and stops the parse once they
// exceed what the payload could hold, or once nesting goes too deep.
class ClaimCounter : public msgpack::null_visitor
{
public:
	ClaimCounter(size_t budget, size_t maxDepth) : m_budget(budget), m_maxDepth(maxDepth) {}

	bool start_array(uint32_t count) { return Claim(count); }
	bool end_array() { return Leave(); }
	bool start_map(uint32_t count) { return Claim(static_cast<uint64_t>(count) * 2); }
	bool end_map() { return Leave(); }

private:
	bool Claim(uint64_t count)
	{
		m_claimed += count;
		return m_claimed <= m_budget && ++m_depth <= m_maxDepth;
	}

	bool Leave()
	{
		--m_depth;
		return true;
	}

	uint64_t m_budget;
	size_t m_maxDepth;
	uint64_t m_claimed = 0;
	size_t m_depth = 0;
};

// The claims' bounds, and what a runtime would fail on or no player can
// rightly send; the parse stops at the first fault.
class PlayerPayloadChecker : public ClaimCounter
{
public:
	using ClaimCounter::ClaimCounter;

	PayloadFault Fault() const { return m_fault; }

	bool start_array(uint32_t count)
	{
		m_keyPending = false;
		return ClaimCounter::start_array(count);
	}

	bool start_map(uint32_t count)
	{
		m_keyPending = false;
		return ClaimCounter::start_map(count);
	}

	// Only a key that is itself the number counts: the numbers inside a key
	// that is an array or a map are that key's elements.
	bool start_map_key()
	{
		m_keyPending = true;
		return true;
	}

	bool end_map_key()
	{
		m_keyPending = false;
		return true;
	}

	bool visit_float32(float value) { return CheckNumber(value); }
	bool visit_float64(double value) { return CheckNumber(value); }

	// The body starts with the extension's type byte.
	bool visit_ext(const char* body, uint32_t size)
	{
		m_keyPending = false;
		int8_t type = static_cast<int8_t>(body[0]);
		uint32_t length = size - 1;
		if (type == kFunctionReferenceExtension || type == kCallbackExtension)
		{
			return Refuse(PayloadFault::FunctionReference);
		}
		for (const VectorExtension& vector : kVectorExtensions)
		{
			if (vector.type == type && vector.length != length)
			{
				return Refuse(PayloadFault::VectorSize);
			}
		}
		return true;
	}

private:
	bool CheckNumber(double value)
	{
		bool key = std::exchange(m_keyPending, false);
		return key && std::isnan(value) ? Refuse(PayloadFault::NaNKey) : true;
	}

	bool Refuse(PayloadFault fault)
	{
		m_fault = fault;
		return false;
	}

	PayloadFault m_fault = PayloadFault::None;
	bool m_keyPending = false;
};

struct FaultText
{
	PayloadFault fault;
	const char* text;
};

constexpr FaultText kFaultTexts[] = {
    {PayloadFault::Malformed, "are not well-formed msgpack"},
    {PayloadFault::NotAnArgumentArray, "are not an array of arguments"},
    {PayloadFault::VectorSize, "hold a vector whose length is not its type's"},
    {PayloadFault::NaNKey, "hold a map with a NaN key"},
    {PayloadFault::FunctionReference, "hold a function reference, which no player is given"},
};

// fixarray, array 16 and array 32.
bool IsArrayHeader(uint8_t first)
{
	return (first >= 0x90 && first <= 0x9f) || first == 0xdc || first == 0xdd;
}
}

msgpack::object_handle UnpackBounded(const char* data, size_t size)
{
	if (!data || size == 0)
	{
		return {};
	}

	ClaimCounter counter(size, kMaxUnpackDepth);
	if (!msgpack::parse(data, size, counter))
	{
		return {};
	}

	try
	{
		msgpack::unpack_limit limits(size, size, size, size, size, kMaxUnpackDepth);
		return msgpack::unpack(data, size, nullptr, nullptr, limits);
	}
	catch (const std::exception&)
	{
		return {};
	}
}

PayloadFault FindPlayerPayloadFault(const char* data, size_t size)
{
	if (size == 0 || !IsArrayHeader(static_cast<uint8_t>(data[0])))
	{
		return PayloadFault::NotAnArgumentArray;
	}
	PlayerPayloadChecker checker(size, kMaxScriptPayloadDepth);
	size_t offset = 0;
	bool parsed = msgpack::parse(data, size, offset, checker);
	if (checker.Fault() != PayloadFault::None)
	{
		return checker.Fault();
	}
	return parsed && offset == size ? PayloadFault::None : PayloadFault::Malformed;
}

const char* DescribePayloadFault(PayloadFault fault)
{
	for (const FaultText& row : kFaultTexts)
	{
		if (row.fault == fault)
		{
			return row.text;
		}
	}
	return "";
}
}
