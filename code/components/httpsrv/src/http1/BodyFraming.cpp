#include "BodyFraming.h"

namespace net::http1
{
namespace
{
// More digits than this could overflow; such a length is over any bound.
constexpr size_t kMaxLengthDigits = 18;

enum class LengthText
{
	Digits,
	TooLong,
	NotDigits,
};

LengthText ParseLength(std::string_view text, uint64_t& length)
{
	if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
	{
		return LengthText::NotDigits;
	}
	if (text.size() > kMaxLengthDigits)
	{
		return LengthText::TooLong;
	}
	length = 0;
	for (char c : text)
	{
		length = length * 10 + static_cast<uint64_t>(c - '0');
	}
	return LengthText::Digits;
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
		LengthText first = ParseLength(lengths.first->second.view(), length);
		for (auto it = lengths.first; it != lengths.second; ++it)
		{
			uint64_t value = 0;
			LengthText text = ParseLength(it->second.view(), value);
			if (text == LengthText::NotDigits || text != first || value != length)
			{
				return refused;
			}
		}
		if (first == LengthText::TooLong || length > maxLength)
		{
			return {BodyFraming::Kind::TooLarge, 0};
		}
		return {BodyFraming::Kind::Length, length};
	}
	return {};
}
}
