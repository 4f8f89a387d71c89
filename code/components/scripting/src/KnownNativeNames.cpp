#include "KnownNativeNames.h"

#include "../../luahost54/src/TypedNativeSignature.h"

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

constexpr NamedIdentifier kListed[] = {
#define TYPED_NATIVE(name, signature) {#name, typed_natives::IdentifierOf(#name)},
#define TYPED_NATIVE_ALIAS(name, target)
#define TYPED_NATIVE_IDENTIFIER(name, identifier)
#include "../../luahost54/natives/TypedNatives.inc"
#undef TYPED_NATIVE
#undef TYPED_NATIVE_ALIAS
#undef TYPED_NATIVE_IDENTIFIER
};

const std::unordered_map<uint32_t, std::string_view>& NamesByIdentifier()
{
	static const auto names = [] {
		std::unordered_map<uint32_t, std::string_view> byIdentifier;
		for (const NamedIdentifier& listed : kListed)
		{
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
	if (high != 0 && high != 0xFFFFFFFFu)
	{
		return {};
	}
	auto found = NamesByIdentifier().find(static_cast<uint32_t>(identifier));
	return found == NamesByIdentifier().end() ? std::string_view() : found->second;
}
}
