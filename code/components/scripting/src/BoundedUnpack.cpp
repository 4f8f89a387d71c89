#include "BoundedUnpack.h"

#include <cstdint>

namespace ky
{
namespace
{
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

bool IsWellFormedPayload(const char* data, size_t size)
{
	if (size == 0)
	{
		return true;
	}
	ClaimCounter counter(size, kMaxScriptPayloadDepth);
	size_t offset = 0;
	return msgpack::parse(data, size, offset, counter) && offset == size;
}
}
