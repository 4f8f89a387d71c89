#include "KnownNativeNames.h"

#include "../../luahost54/src/TypedNativeIdentifier.h"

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
#define TYPED_NATIVE(name, signature) {#name, typed_natives::IdentifierFromLuaName(#name)},
#define TYPED_NATIVE_ALIAS(name, target)
#define TYPED_NATIVE_IDENTIFIER(name, identifier)
#include "../../luahost54/natives/TypedNatives.inc"
#undef TYPED_NATIVE
#undef TYPED_NATIVE_ALIAS
#undef TYPED_NATIVE_IDENTIFIER
};

// Natives registered under another name than their Lua name says.
constexpr NamedIdentifier kRenamed[] = {
#define TYPED_NATIVE(name, signature)
#define TYPED_NATIVE_ALIAS(name, target)
#define TYPED_NATIVE_IDENTIFIER(name, identifier) {#name, identifier},
#include "../../luahost54/natives/TypedNatives.inc"
#undef TYPED_NATIVE
#undef TYPED_NATIVE_ALIAS
#undef TYPED_NATIVE_IDENTIFIER
};

const std::unordered_map<uint32_t, std::string_view>& NamesByIdentifier()
{
	static const auto names = [] {
		std::unordered_map<std::string_view, uint32_t> identifiers;
		for (const NamedIdentifier& listed : kListed)
		{
			identifiers[listed.name] = listed.identifier;
		}
		for (const NamedIdentifier& renamed : kRenamed)
		{
			identifiers[renamed.name] = renamed.identifier;
		}
		std::unordered_map<uint32_t, std::string_view> byIdentifier;
		for (const auto& [name, identifier] : identifiers)
		{
			byIdentifier.emplace(identifier, name);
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
