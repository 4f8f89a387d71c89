/*
 * Packs an id, a key and a value into one packet and takes it apart again, in two layouts. The bit
 * form puts a 16-bit length before id and key that also counts a closing zero byte; the byte form
 * uses a plain little-endian length and no terminator. In both, the value has no length and is
 * whatever follows the key. The builders write into one buffer per thread and layout and return a
 * view of it, so a result lasts until that thread builds the same layout again.
 */
#include "StateBagPackets.h"

#include "BitBuffer.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

namespace ky
{
namespace
{
// Two 16-bit lengths and two terminators: 2 * 2 + 2 * 1 = 6 bytes.
constexpr size_t kBitFormOverhead = 6;
constexpr size_t kByteFormOverhead = 4;
// The stored length is the size plus one, so 0xFFFE is the longest field whose length, 0xFFFF,
// still fits 16 bits.
constexpr size_t kMaxBitFormField = 0xFFFE;
constexpr size_t kMaxByteFormField = 0xFFFF;

struct ByteFormBuffer
{
	alignas(32) char bytes[kStateBagBuildBufferSize] = {};
};

const uint8_t* Bytes(std::string_view text)
{
	return reinterpret_cast<const uint8_t*>(text.data());
}

// "abc" becomes the length 4, its three bytes and a zero byte.
void WriteBitFormField(BitBuffer& buffer, std::string_view field)
{
	buffer.WriteFixed<16>(uint32_t(field.size() + 1));
	buffer.WriteBitArray(Bytes(field), int(field.size() * 8));
	buffer.WriteFixed<8>(0);
}

// The length field, its bytes and the terminator; empty on a short packet or
// a length of 0 or 1.
std::string ReadBagString(BitBuffer& reader)
{
	uint32_t length = 0;
	if (!reader.ReadFixed<16>(length) || length == 0)
	{
		return {};
	}
	int64_t bits = int64_t(length - 1) * 8;
	// Checked before the string is allocated and read, so a length that claims more than the
	// packet holds gives an empty field.
	if (int64_t(reader.GetCurrentBit()) + bits > reader.GetMaxBit())
	{
		return {};
	}
	std::string field(length - 1, '\0');
	reader.ReadBitArray(reinterpret_cast<uint8_t*>(field.data()), int(bits));
	reader.SetCurrentBit(reader.GetCurrentBit() + 8);
	return field;
}

bool TakeLittleEndianField(std::string_view& rest, std::string_view& field)
{
	if (rest.size() < 2)
	{
		return false;
	}
	// The uint8_t casts keep bytes from 0x80 up from being sign-extended; the bytes 03 01 give 3 +
	// 256 = 259.
	size_t length = uint8_t(rest[0]) | (size_t(uint8_t(rest[1])) << 8);
	rest.remove_prefix(2);
	if (rest.size() < length)
	{
		return false;
	}
	field = rest.substr(0, length);
	rest.remove_prefix(length);
	return true;
}
}

std::string_view BuildStateBagBitForm(std::string_view id, std::string_view key, std::string_view value)
{
	// Owned by the building thread for its whole life.
	thread_local std::unique_ptr<BitBuffer> buffer;
	if (!buffer)
	{
		buffer = std::make_unique<BitBuffer>(kStateBagBuildBufferSize);
	}
	if (key.empty() || value.empty() || id.size() > kMaxBitFormField || key.size() > kMaxBitFormField ||
	    id.size() + key.size() + value.size() > kStateBagBuildBufferSize - kBitFormOverhead)
	{
		return {};
	}
	// Rewinds without clearing: the view returned below ends at the cursor, so leftovers of a
	// longer earlier packet stay outside it.
	buffer->SetCurrentBit(0);
	WriteBitFormField(*buffer, id);
	WriteBitFormField(*buffer, key);
	buffer->WriteBitArray(Bytes(value), int(value.size() * 8));
	return {reinterpret_cast<const char*>(buffer->GetData()), size_t(buffer->GetCurrentBit() / 8)};
}

std::string_view BuildStateBagByteForm(std::string_view id, std::string_view key, std::string_view value)
{
	// Owned by the building thread for its whole life.
	thread_local std::unique_ptr<ByteFormBuffer> buffer;
	if (!buffer)
	{
		buffer = std::make_unique<ByteFormBuffer>();
	}
	if (key.empty() || value.empty() || id.size() > kMaxByteFormField || key.size() > kMaxByteFormField ||
	    id.size() + key.size() + value.size() > kStateBagBuildBufferSize - kByteFormOverhead)
	{
		return {};
	}
	char* at = buffer->bytes;
	for (std::string_view field : {id, key})
	{
		*at++ = char(field.size() & 0xFF);
		*at++ = char(field.size() >> 8);
		std::memcpy(at, field.data(), field.size());
		at += field.size();
	}
	std::memcpy(at, value.data(), value.size());
	at += value.size();
	return {buffer->bytes, size_t(at - buffer->bytes)};
}

std::optional<StateBagUpdate> ReadStateBagBitForm(std::string_view data)
{
	BitBuffer reader(std::span<const uint8_t>(Bytes(data), data.size()));
	StateBagUpdate update;
	update.id = ReadBagString(reader);
	if (update.id.empty())
	{
		return std::nullopt;
	}
	update.key = ReadBagString(reader);
	if (update.key.empty() || reader.GetCurrentBit() >= reader.GetMaxBit())
	{
		return std::nullopt;
	}
	// The fields before it are whole bytes, so the division is exact and the value starts on a
	// byte boundary.
	update.value = std::string(data.substr(size_t(reader.GetCurrentBit() / 8)));
	return update;
}

std::optional<StateBagUpdateMessage> SplitStateBagByteForm(std::string_view data)
{
	StateBagUpdateMessage message;
	std::string_view rest = data;
	if (!TakeLittleEndianField(rest, message.id) || !TakeLittleEndianField(rest, message.key))
	{
		return std::nullopt;
	}
	message.value = rest;
	if (message.id.empty() || message.key.empty() || message.value.empty())
	{
		return std::nullopt;
	}
	return message;
}
}
