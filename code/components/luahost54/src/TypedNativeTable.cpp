// Makes one wrapper per line of the typed natives (TypedNatives.inc, which
// the build writes from the natives catalogue) from the one wrapper
// template, and the sorted table of names.

#include "TypedNativeTable.h"

#include "TypedNativeSignature.h"
#include "TypedNativeWrapper.h"

#include <algorithm>
#include <cstring>

namespace ky::typed_natives
{
namespace
{
// The catalogue's lines read in the kind words.
namespace lines
{
using namespace kinds;

// One constant per native, named as the native: its wrapper.
#define TYPED_NATIVE(name, signature) constexpr lua_CFunction name = &Wrapper<IdentifierOf(#name), signature>::Call;
#define TYPED_NATIVE_ALIAS(name, target)
#define TYPED_NATIVE_IDENTIFIER(name, identifier)
#include "TypedNatives.inc"
#undef TYPED_NATIVE
#undef TYPED_NATIVE_ALIAS
#undef TYPED_NATIVE_IDENTIFIER

constexpr TypedNativeDescription kCatalogue[] = {
#define TYPED_NATIVE(name, signature)                                                                       \
	{#name, IdentifierOf(#name), SignatureKinds<signature>::result, SignatureKinds<signature>::slots, \
	 SignatureKinds<signature>::slotCount, name},
#define TYPED_NATIVE_ALIAS(name, target)
#define TYPED_NATIVE_IDENTIFIER(name, identifier)
#include "TypedNatives.inc"
#undef TYPED_NATIVE
#undef TYPED_NATIVE_ALIAS
#undef TYPED_NATIVE_IDENTIFIER
};

constexpr TypedNativeEntry kRows[] = {
#define TYPED_NATIVE(name, signature) {#name, name},
#define TYPED_NATIVE_ALIAS(name, target) {#name, target},
#define TYPED_NATIVE_IDENTIFIER(name, identifier)
#include "TypedNatives.inc"
#undef TYPED_NATIVE
#undef TYPED_NATIVE_ALIAS
#undef TYPED_NATIVE_IDENTIFIER
};
}

constexpr bool ByName(const TypedNativeEntry& left, const TypedNativeEntry& right)
{
	return left.name < right.name;
}

constexpr auto kTable = [] {
	std::array<TypedNativeEntry, std::size(lines::kRows)> rows{};
	std::copy(std::begin(lines::kRows), std::end(lines::kRows), rows.begin());
	std::sort(rows.begin(), rows.end(), ByName);
	return rows;
}();

static_assert(std::adjacent_find(kTable.begin(), kTable.end(),
                                 [](const auto& left, const auto& right) { return left.name == right.name; }) ==
                  kTable.end(),
              "the catalogue names a native twice");
}

lua_CFunction FindTypedNative(const char* name)
{
	std::string_view key(name, std::strlen(name));
	const auto* row = std::lower_bound(kTable.begin(), kTable.end(), key,
	                                   [](const TypedNativeEntry& entry, std::string_view text) { return entry.name < text; });
	return row != kTable.end() && row->name == key ? row->wrapper : nullptr;
}

std::span<const TypedNativeEntry> TypedNativeEntries()
{
	return kTable;
}

std::span<const TypedNativeDescription> TypedNativeCatalogue()
{
	return lines::kCatalogue;
}
}
