#include "BodyFraming.h"

namespace net::http1
{
namespace
{
bool ParseLength(std::string_view text, uint64_t& length)
{
	if (text.empty() || text.size() > 18)
	{
		return false;
	}
	uint64_t value = 0;
	for (char c : text)
	{
		if (c < '0' || c > '9')
		{
			return false;
		}
		value = value * 10 + static_cast<uint64_t>(c - '0');
	}
	length = value;
	return true;
}
}

BodyFraming DecideBodyFraming(const HeaderMap& headers, uint64_t maxLength)
{
	const BodyFraming refused{BodyFraming::Kind::Refused, 0};

	auto lengths = headers.equal_range(std::string_view("content-length"));
	auto codings = headers.equal_range(std::string_view("transfer-encoding"));
	bool hasLength = lengths.first != lengths.second;
	bool hasCoding = codings.first != codings.second;

	if (hasLength && hasCoding)
	{
		return refused;
	}
	if (hasCoding)
	{
		if (std::next(codings.first) != codings.second ||
		    !HeaderComparator::Equal(codings.first->second.view(), "chunked"))
		{
			return refused;
		}
		return {BodyFraming::Kind::Chunked, 0};
	}
	if (hasLength)
	{
		uint64_t length = 0;
		for (auto it = lengths.first; it != lengths.second; ++it)
		{
			uint64_t value = 0;
			if (!ParseLength(it->second.view(), value) || (it != lengths.first && value != length))
			{
				return refused;
			}
			length = value;
		}
		if (length > maxLength)
		{
			return refused;
		}
		return length == 0 ? BodyFraming{} : BodyFraming{BodyFraming::Kind::Length, length};
	}
	return {};
}
}
