/*
 * Splits a memory path into address and length by eating it from the front, without checking that
 * the memory is registered; "memory:$0x1f,20" gives address 31 and length 20.
 */
#include "VFSMemoryDevice.h"

#include "HexDigit.h"

namespace vfs
{
std::optional<MemoryPath> ParseMemoryPath(std::string_view path)
{
	constexpr std::string_view kPrefix = "memory:$";
	if (path.substr(0, kPrefix.size()) != kPrefix)
	{
		return std::nullopt;
	}
	path.remove_prefix(kPrefix.size());
	if (path.substr(0, 2) == "0x")
	{
		path.remove_prefix(2);
	}

	uint64_t address = 0;
	size_t digits = 0;
	for (std::optional<uint8_t> digit; digits < path.size() && (digit = ky::HexDigitValue(path[digits])); ++digits)
	{
		// A seventeenth digit would push bits out of the address; leading zeros count too.
		if (digits == 16)
		{
			return std::nullopt;
		}
		address = address << 4 | *digit;
	}
	if (digits == 0 || digits >= path.size() || path[digits] != ',')
	{
		return std::nullopt;
	}
	path.remove_prefix(digits + 1);

	uint64_t length = 0;
	size_t lengthDigits = 0;
	for (; lengthDigits < path.size() && path[lengthDigits] >= '0' && path[lengthDigits] <= '9'; ++lengthDigits)
	{
		length = length * 10 + (path[lengthDigits] - '0');
		// Checked after each digit, so the multiplication can't overflow.
		if (length > INT32_MAX)
		{
			return std::nullopt;
		}
	}
	if (lengthDigits == 0)
	{
		return std::nullopt;
	}
	return MemoryPath{static_cast<uintptr_t>(address), static_cast<uint32_t>(length)};
}
}
