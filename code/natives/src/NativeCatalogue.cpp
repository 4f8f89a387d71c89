/*
 * Tells whether a native, given by hash, returns text or an object. The generated names are hashed
 * and sorted at compile time, so a query is one binary search; an unlisted hash gets false from
 * both functions.
 */
#include "NativeCatalogue.h"

#include "NativeHash.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace ky
{
namespace
{
enum class PointerResult
{
	Text,
	Object,
};

struct CatalogueEntry
{
	std::string_view name;
	PointerResult result;
};

// Generated from the catalogue by the build: every native whose result is
// text or an object.
constexpr CatalogueEntry kPointerResults[] = {
#include "NativePointerResults.inc"
};

constexpr auto kSortedHashes = [] {
	std::array<std::pair<uint64_t, PointerResult>, std::size(kPointerResults)> hashes{};
	for (size_t i = 0; i < hashes.size(); ++i)
	{
		hashes[i] = {HashNativeName(kPointerResults[i].name), kPointerResults[i].result};
	}
	std::sort(hashes.begin(), hashes.end());
	return hashes;
}();

bool Returns(uint64_t nativeHash, PointerResult result)
{
	// Text is the lowest enumerator, so the search lands on the hash's first entry whichever
	// result it holds.
	auto it = std::lower_bound(kSortedHashes.begin(), kSortedHashes.end(), std::make_pair(nativeHash, PointerResult::Text));
	return it != kSortedHashes.end() && it->first == nativeHash && it->second == result;
}
}

bool NativeReturnsText(uint64_t nativeHash)
{
	return Returns(nativeHash, PointerResult::Text);
}

bool NativeReturnsObject(uint64_t nativeHash)
{
	return Returns(nativeHash, PointerResult::Object);
}
}
