// Manifest version ranges. A resource declares its manifest version either
// as a GUID (resource_manifest_version) or as a name (ky_version); each form
// has its table of known versions, oldest first, position 0 meaning none.

#include "ResourceMetaDataComponent.h"

#include "ParseGuid.h"

#include <algorithm>
#include <array>
#include <limits>

namespace ky
{
namespace
{
// Marks a value missing from its table. As the largest position, an unknown lower bound rejects
// every known version and an unknown upper bound admits every one.
constexpr size_t kBeyondEveryVersion = std::numeric_limits<size_t>::max();

const std::array<guid_t, 5>& KnownManifestGuids()
{
	// Parsed once, on the first call, and shared by later ones.
	static const std::array<guid_t, 5> guids{
	    guid_t{},
	    ParseGuid("77731fab-63ca-442c-a67b-abc70f28dfa5"),
	    ParseGuid("f15e72ec-3972-4fe4-9c7d-afc5394ae207"),
	    ParseGuid("44febabe-d386-4d18-afbe-5e627f4af937"),
	    ParseGuid("05cfa83c-a124-4cfa-a768-c24a5811d8f9"),
	};
	return guids;
}

constexpr std::array<std::string_view, 4> kKnownVersionNames{"", "adamant", "bodacious", "cerulean"};

template<typename TTable, typename TValue>
size_t PositionIn(const TTable& table, const TValue& value)
{
	auto it = std::find(table.begin(), table.end(), value);
	return it == table.end() ? kBeyondEveryVersion : static_cast<size_t>(it - table.begin());
}

// The rule both forms share; position 0 is "no bound".
template<typename TTable, typename TValue>
std::optional<bool> IsBetween(const TTable& table, const TValue& version, const TValue& lower, const TValue& upper)
{
	// The lower bound is inclusive and the upper exclusive. From "adamant" (1) to "cerulean" (3),
	// "bodacious" (2) passes both tests, while "cerulean" itself fails since 3 < 3 is false.
	const size_t position = PositionIn(table, version);
	// An undeclared version sits at position 0 and gets a real answer; only a declared but
	// unlisted one yields nothing.
	if (position == kBeyondEveryVersion)
	{
		return std::nullopt;
	}

	if (!(lower == table[0]) && position < PositionIn(table, lower))
	{
		return false;
	}
	if (upper == table[0])
	{
		return true;
	}
	return position < PositionIn(table, upper);
}
}

std::optional<bool> ResourceMetaDataComponent::IsManifestVersionBetween(const guid_t& lower, const guid_t& upper)
{
	guid_t version{};
	if (auto entries = GetEntries("resource_manifest_version"); !entries.empty())
	{
		// Only the first entry counts. Text that ParseGuid rejects comes back as a zero guid_t, so
		// it is treated like no declaration.
		version = ParseGuid(entries.begin()->second);
	}
	return IsBetween(KnownManifestGuids(), version, lower, upper);
}

std::optional<bool> ResourceMetaDataComponent::IsManifestVersionBetween(const std::string& lower,
                                                                        const std::string& upper)
{
	// Stays empty without a ky_version entry, which matches position 0 and so fails every named
	// lower bound.
	std::string_view version;
	if (auto entries = GetEntries("ky_version"); !entries.empty())
	{
		version = entries.begin()->second;
	}
	return IsBetween(kKnownVersionNames, version, std::string_view(lower), std::string_view(upper));
}
}
