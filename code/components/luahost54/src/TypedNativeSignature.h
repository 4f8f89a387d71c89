#pragma once

// A line of the typed natives (TypedNatives.inc, which the build writes from
// the natives catalogue) read at compile time: the native's identifier from
// its name, and its signature's kinds. The Lua wrappers read the lines
// through these.

#include "TypedNativeIdentifier.h"
#include "TypedNativeKinds.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <string_view>

namespace ky::typed_natives
{
namespace detail
{
struct IdentifierOverride
{
	std::string_view name;
	uint32_t identifier;
};

constexpr IdentifierOverride kIdentifierOverrides[] = {
#define TYPED_NATIVE(name, signature)
#define TYPED_NATIVE_ALIAS(name, target)
#define TYPED_NATIVE_IDENTIFIER(name, identifier) {#name, identifier},
#include "TypedNatives.inc"
#undef TYPED_NATIVE
#undef TYPED_NATIVE_ALIAS
#undef TYPED_NATIVE_IDENTIFIER
};
}

// The identifier a line's native is registered under.
constexpr uint32_t IdentifierOf(std::string_view name)
{
	for (const auto& entry : detail::kIdentifierOverrides)
	{
		if (entry.name == name)
		{
			return entry.identifier;
		}
	}
	return IdentifierFromLuaName(name);
}

template<typename Signature>
struct SignatureKinds;

template<typename Result, typename... Arguments>
struct SignatureKinds<Result(Arguments...)>
{
	static constexpr Kind result = Result::kind;
	static constexpr std::array<Kind, 16> slots = [] {
		std::array<Kind, 16> kinds{};
		Kind listed[] = {Kind::Nothing, Arguments::kind...};
		std::copy(std::begin(listed) + 1, std::end(listed), kinds.begin());
		return kinds;
	}();
	static constexpr int slotCount = sizeof...(Arguments);
};
}
