/*
 * Reads the 36-character dashed hexadecimal form into a guid_t, answering a zero guid_t for short,
 * misdashed or non-hex text and ignoring whatever follows the 36th character.
 */
#include "ParseGuid.h"

#include "HexDigit.h"

#include <array>
#include <cstdint>
#include <optional>

guid_t ParseGuid(std::string_view text)
{
	constexpr size_t kLength = 36;
	constexpr std::array<size_t, 4> kDashes{8, 13, 18, 23};

	guid_t guid{};
	if (text.size() < kLength)
	{
		return guid_t{};
	}

	// The 32 digits in text order, two per byte.
	std::array<uint8_t, 16> bytes{};
	size_t digit = 0;
	for (size_t i = 0; i < kLength; ++i)
	{
		if (i == kDashes[0] || i == kDashes[1] || i == kDashes[2] || i == kDashes[3])
		{
			if (text[i] != '-')
			{
				return guid_t{};
			}
			continue;
		}
		std::optional<uint8_t> value = ky::HexDigitValue(text[i]);
		if (!value)
		{
			return guid_t{};
		}
		// The earlier digit of a pair moves to the high half: 'a' then '1' gives 0x0a, then 0xa1.
		bytes[digit / 2] = static_cast<uint8_t>((bytes[digit / 2] << 4) | *value);
		++digit;
	}

	// Shifts make the result independent of the host's byte order.
	guid.data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
	guid.data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
	guid.data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
	for (size_t i = 0; i < 8; ++i)
	{
		guid.data4[i] = bytes[8 + i];
	}
	return guid;
}
