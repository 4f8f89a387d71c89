#pragma once

// How a stored value keeps its kind: one tag byte ('s' text, 'i' a 32-bit
// whole number, 'f' a 32-bit float), then the text's bytes or the number's
// four bytes, least significant first. This is the database's format on
// disk; a value that does not parse (written by something else) reads as
// missing.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace ky
{
using KvpValue = std::variant<std::string, int32_t, float>;

inline std::string EncodeKvpValue(const KvpValue& value)
{
	auto number = [](char tag, uint32_t bits) {
		std::string bytes(1, tag);
		for (int shift = 0; shift < 32; shift += 8)
		{
			bytes += static_cast<char>((bits >> shift) & 0xFF);
		}
		return bytes;
	};
	if (auto* text = std::get_if<std::string>(&value))
	{
		return "s" + *text;
	}
	if (auto* whole = std::get_if<int32_t>(&value))
	{
		return number('i', static_cast<uint32_t>(*whole));
	}
	return number('f', std::bit_cast<uint32_t>(std::get<float>(value)));
}

inline std::optional<KvpValue> DecodeKvpValue(std::string_view bytes)
{
	if (bytes.empty())
	{
		return std::nullopt;
	}
	std::string_view payload = bytes.substr(1);
	if (bytes[0] == 's')
	{
		return KvpValue(std::string(payload));
	}
	if (payload.size() != 4 || (bytes[0] != 'i' && bytes[0] != 'f'))
	{
		return std::nullopt;
	}
	uint32_t bits = 0;
	for (int i = 3; i >= 0; --i)
	{
		bits = (bits << 8) | static_cast<unsigned char>(payload[i]);
	}
	if (bytes[0] == 'i')
	{
		return KvpValue(static_cast<int32_t>(bits));
	}
	return KvpValue(std::bit_cast<float>(bits));
}
}
