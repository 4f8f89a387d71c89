#include "Utf8Text.h"

#include <cstdint>

namespace ky
{
bool IsWellFormedUtf8(std::string_view bytes)
{
	const auto* next = reinterpret_cast<const uint8_t*>(bytes.data());
	const uint8_t* end = next + bytes.size();
	while (next < end)
	{
		uint8_t lead = *next++;
		if (lead < 0x80)
		{
			continue;
		}
		// The continuation count and the range the first continuation byte
		// must lie in: narrower than 0x80..0xBF where a wider form exists
		// (overlong), for surrogates (after 0xED) and past U+10FFFF.
		int continuations;
		uint8_t low = 0x80;
		uint8_t high = 0xBF;
		if (lead >= 0xC2 && lead <= 0xDF)
		{
			continuations = 1;
		}
		else if (lead >= 0xE0 && lead <= 0xEF)
		{
			continuations = 2;
			low = lead == 0xE0 ? 0xA0 : 0x80;
			high = lead == 0xED ? 0x9F : 0xBF;
		}
		else if (lead >= 0xF0 && lead <= 0xF4)
		{
			continuations = 3;
			low = lead == 0xF0 ? 0x90 : 0x80;
			high = lead == 0xF4 ? 0x8F : 0xBF;
		}
		else
		{
			return false;
		}
		if (end - next < continuations || *next < low || *next > high)
		{
			return false;
		}
		++next;
		for (int i = 1; i < continuations; ++i, ++next)
		{
			if (*next < 0x80 || *next > 0xBF)
			{
				return false;
			}
		}
	}
	return true;
}
}
