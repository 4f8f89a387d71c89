/*
 * Walks the headers of one msgpack value, without decoding it, to find array or map counts that
 * the remaining bytes cannot satisfy. Describe classifies a first byte, and ClaimsMoreThanItHolds
 * keeps a running number of values still owed, so nesting needs no recursion and no allocation.
 */
#include "ClaimedCounts.h"

#include <cstdint>

namespace luamsgpack
{
namespace
{
uint64_t ReadBigEndian(const unsigned char* p, int bytes)
{
	uint64_t value = 0;
	for (int i = 0; i < bytes; ++i)
	{
		// Bytes 0x01 0x02 give 1 * 256 + 2 = 258.
		value = (value << 8) | p[i];
	}
	return value;
}

// What one header says: its own size, the payload it skips, and the values
// it adds (array elements, or twice the map entries).
struct Header
{
	int size = 1;
	int lengthBytes = 0; // a big-endian length of this many bytes follows the first byte
	uint64_t payload = 0;
	enum class Adds
	{
		Nothing,
		Elements,
		Entries,
	} adds = Adds::Nothing;
	bool invalid = false;
};

Header Describe(unsigned char b)
{
	Header h;
	// Small integers, nil and booleans are complete in their first byte.
	if (b <= 0x7f || b >= 0xe0 || b == 0xc0 || b == 0xc2 || b == 0xc3)
	{
		return h;
	}
	if (b <= 0x8f)
	{
		// The low four bits are the entry count: 0x82 is a map of two entries, so four values
		// follow.
		h.payload = b & 0x0f;
		h.adds = Header::Adds::Entries;
		return h;
	}
	if (b <= 0x9f)
	{
		h.payload = b & 0x0f;
		h.adds = Header::Adds::Elements;
		return h;
	}
	if (b <= 0xbf)
	{
		// The low five bits are the string length: 0xa3 skips three bytes.
		h.payload = b & 0x1f;
		return h;
	}
	switch (b)
	{
		case 0xc4: case 0xd9: h.lengthBytes = 1; break;
		case 0xc5: case 0xda: h.lengthBytes = 2; break;
		case 0xc6: case 0xdb: h.lengthBytes = 4; break;
		case 0xc7: h.lengthBytes = 1; h.size = 2; break; // and the type byte
		case 0xc8: h.lengthBytes = 2; h.size = 2; break;
		case 0xc9: h.lengthBytes = 4; h.size = 2; break;
		case 0xca: case 0xd2: case 0xce: h.payload = 4; break;
		case 0xcb: case 0xd3: case 0xcf: h.payload = 8; break;
		case 0xcc: case 0xd0: h.payload = 1; break;
		case 0xcd: case 0xd1: h.payload = 2; break;
		// The fixed-size extension payloads include the type byte, here one type byte and one data
		// byte.
		case 0xd4: h.payload = 2; break;
		case 0xd5: h.payload = 3; break;
		case 0xd6: h.payload = 5; break;
		case 0xd7: h.payload = 9; break;
		case 0xd8: h.payload = 17; break;
		case 0xdc: h.lengthBytes = 2; h.adds = Header::Adds::Elements; break;
		case 0xdd: h.lengthBytes = 4; h.adds = Header::Adds::Elements; break;
		case 0xde: h.lengthBytes = 2; h.adds = Header::Adds::Entries; break;
		case 0xdf: h.lengthBytes = 4; h.adds = Header::Adds::Entries; break;
		default: h.invalid = true; break; // 0xc1
	}
	return h;
}
}

bool ClaimsMoreThanItHolds(const char* data, size_t offset, size_t end)
{
	const auto* bytes = reinterpret_cast<const unsigned char*>(data);
	uint64_t pending = 1; // values still to read
	size_t at = offset;
	while (pending > 0)
	{
		// Each value takes at least one byte. After dd 00 00 03 e8 with one byte left, 1000 values
		// are owed and the answer is true.
		if (pending > end - at)
		{
			return true;
		}
		Header h = Describe(bytes[at]);
		// For 0xc7 this is 2 + 1 = 3: the first byte, the length and the type byte.
		size_t headerSize = static_cast<size_t>(h.size + h.lengthBytes);
		// A bad or cut-off header is not an excessive count, so it gives false.
		if (h.invalid || headerSize > end - at)
		{
			return false;
		}
		uint64_t count = h.lengthBytes > 0 ? ReadBigEndian(bytes + at + 1, h.lengthBytes) : h.payload;
		at += headerSize;
		--pending;
		switch (h.adds)
		{
			case Header::Adds::Elements:
				pending += count;
				break;
			case Header::Adds::Entries:
				// A key and a value per entry; a count has at most 32 bits, so doubling it fits in
				// 64.
				pending += 2 * count;
				break;
			case Header::Adds::Nothing:
				if (count > end - at)
				{
					return false; // a truncated string or number: msgpack-c says so itself
				}
				// The check above keeps the position from passing the end, so the subtraction end
				// - at cannot wrap.
				at += count;
				break;
		}
	}
	return false;
}
}
