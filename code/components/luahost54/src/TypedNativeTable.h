#pragma once

// The typed native table: every typed native's Lua name, and each alias
// name, bound to its generated wrapper. It is a constant array sorted at
// compile time by byte-wise comparison of the names; a lookup searches it
// in place, with no string built and nothing allocated. Shared read-only by
// every Lua state of the process.

#include "TypedNativeKinds.h"

#include "lua.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace ky::typed_natives
{
struct TypedNativeEntry
{
	std::string_view name;
	lua_CFunction wrapper;
};

// The wrapper bound to the name, compared byte for byte up to its
// terminating zero (no case folding); null when there is none.
lua_CFunction FindTypedNative(const char* name);

// The table's rows, in the table's order.
std::span<const TypedNativeEntry> TypedNativeEntries();

// One native of the catalogue as its line gives it.
struct TypedNativeDescription
{
	std::string_view name;
	uint32_t identifier;
	Kind result;
	std::array<Kind, 16> slots;
	int slotCount;
	lua_CFunction wrapper;
};

// Every native of the catalogue, in the catalogue's order; aliases are
// rows of the table only.
std::span<const TypedNativeDescription> TypedNativeCatalogue();
}
