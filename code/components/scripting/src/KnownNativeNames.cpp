/*
 * Finds a native's name by its identifier in a hash table built from the listed names at the first
 * lookup. The names have static storage, so returned views stay valid.
 */
#include "KnownNativeNames.h"

#include <cstdint>
#include <unordered_map>

namespace ky
{
namespace
{
struct NamedIdentifier
{
	std::string_view name;
	uint32_t identifier;
};

// The typed natives' names and identifiers, written by the build from the
// natives catalogue.
constexpr NamedIdentifier kListed[] = {
#include "TypedNativeNames.inc"
};

const std::unordered_map<uint32_t, std::string_view>& NamesByIdentifier()
{
	static const auto names = [] {
		std::unordered_map<uint32_t, std::string_view> byIdentifier;
		for (const NamedIdentifier& listed : kListed)
		{
			// If an identifier is listed twice, emplace keeps the first name.
			byIdentifier.emplace(listed.identifier, listed.name);
		}
		return byIdentifier;
	}();
	return names;
}
}

std::string_view KnownNativeName(uint64_t identifier)
{
	const uint64_t high = identifier >> 32;
	// A negative 32-bit number widened to 64 bits has all high bits set: 0xFFFFFFFF80000001 is
	// looked up as 0x80000001. Other high parts match nothing.
	if (high != 0 && high != 0xFFFFFFFFu)
	{
		return {};
	}
	auto found = NamesByIdentifier().find(static_cast<uint32_t>(identifier));
	return found == NamesByIdentifier().end() ? std::string_view() : found->second;
}
}
