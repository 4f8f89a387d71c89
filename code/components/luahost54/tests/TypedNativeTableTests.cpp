// The typed native table as the catalogue builds it: what each third of the
// catalogue holds, the identifiers its names give, the aliases, every name
// of the catalogue's listing once and in byte order, and how a lookup treats
// names that are almost right.

#include "TypedNativeIdentifier.h"
#include "TypedNativeTable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace ky::typed_natives
{
namespace
{
// The catalogue's thirds run in table order; the four natives registered
// under other identifiers are appended to the last one.
int ThirdOf(const TypedNativeDescription& native)
{
	if (native.identifier != IdentifierFromLuaName(native.name))
	{
		return 3;
	}
	if (native.name < "GetNumPlayerIdentifiers")
	{
		return 1;
	}
	return native.name < "LoadPlayerCommerceData" ? 2 : 3;
}

struct Tally
{
	int wrappers = 0;
	int signatures = 0;
	int widest = 0;
	std::map<Kind, int> slots;
	std::map<Kind, int> results;

	bool operator==(const Tally&) const = default;
};

void PrintTo(const Tally& tally, std::ostream* out)
{
	*out << tally.wrappers << " wrappers, " << tally.signatures << " signatures, widest " << tally.widest
	     << ", slots {";
	for (auto [kind, count] : tally.slots)
	{
		*out << static_cast<int>(kind) << ":" << count << " ";
	}
	*out << "}, results {";
	for (auto [kind, count] : tally.results)
	{
		*out << static_cast<int>(kind) << ":" << count << " ";
	}
	*out << "}";
}

std::map<int, Tally> TallyByThird()
{
	std::map<int, Tally> tallies;
	std::map<int, std::set<std::vector<Kind>>> signatures;
	for (const auto& native : TypedNativeCatalogue())
	{
		Tally& tally = tallies[ThirdOf(native)];
		tally.wrappers += 1;
		tally.widest = std::max(tally.widest, native.slotCount);
		tally.results[native.result] += 1;
		std::vector<Kind> signature{native.result};
		for (int i = 0; i < native.slotCount; ++i)
		{
			tally.slots[native.slots[i]] += 1;
			signature.push_back(native.slots[i]);
		}
		signatures[ThirdOf(native)].insert(signature);
	}
	for (auto& [third, tally] : tallies)
	{
		tally.signatures = static_cast<int>(signatures[third].size());
	}
	return tallies;
}

// Every typed name of the natives catalogue, with the name it is another
// name of ("" for none), from the listing the build writes from it.
std::vector<std::pair<std::string, std::string>> CatalogueNames()
{
	std::vector<std::pair<std::string, std::string>> names;
	std::ifstream listing(TYPED_NATIVES_LISTING);
	EXPECT_TRUE(listing) << TYPED_NATIVES_LISTING;
	for (std::string line; std::getline(listing, line);)
	{
		std::vector<std::string> fields;
		std::istringstream row(line);
		for (std::string field; std::getline(row, field, '\t');)
		{
			fields.push_back(field);
		}
		names.emplace_back(fields.at(0), fields.size() > 4 ? fields[4] : "");
	}
	return names;
}

TEST(TypedNativeCatalogue, EachThirdHoldsTheWrappersSignaturesAndKindsItStates)
{
	using enum Kind;
	std::map<int, Tally> expected = {
		{1, {100, 36, 14, {{Integer, 70}, {Number, 35}, {Boolean, 20}, {String, 22}, {Hash, 10}},
		     {{Integer, 30}, {Nothing, 27}, {Number, 13}, {Boolean, 12}, {String, 9}, {Vector3, 4}, {Object, 4},
		      {Integer64, 1}}}},
		{2, {119, 30, 5,
		     {{Integer, 79}, {String, 51}, {IntegerOut, 13}, {Boolean, 5}, {Hash, 3}, {BooleanOut, 2}},
		     {{Integer, 44}, {Boolean, 33}, {String, 15}, {Number, 14}, {Nothing, 8}, {Object, 3}, {Vector3, 2}}}},
		{3, {158, 62, 16, {{Integer, 237}, {Number, 79}, {String, 65}, {Boolean, 58}, {Hash, 10}},
		     {{Nothing, 139}, {Boolean, 8}, {Integer, 7}, {String, 2}, {Vector3, 1}, {Object, 1}}}},
	};
	EXPECT_EQ(TallyByThird(), expected);
}

TEST(TypedNativeCatalogue, OutSlotsStandAfterEveryOtherSlot)
{
	for (const auto& native : TypedNativeCatalogue())
	{
		bool outSeen = false;
		for (int i = 0; i < native.slotCount; ++i)
		{
			bool out = IsOutKind(native.slots[i]);
			EXPECT_FALSE(outSeen && !out) << native.name;
			outSeen = outSeen || out;
		}
	}
}

std::string SnakeCase(std::string_view name)
{
	std::string text(2 * kLongestLuaName, '\0');
	text.resize(UpperSnakeCase(name, text.data()));
	return text;
}

uint32_t IdentifierOf(std::string_view name)
{
	for (const auto& native : TypedNativeCatalogue())
	{
		if (native.name == name)
		{
			return native.identifier;
		}
	}
	ADD_FAILURE() << name << " is not in the catalogue";
	return 0;
}

TEST(TypedNativeCatalogue, IdentifiersAreTheHashesOfTheUpperSnakeCaseNames)
{
	struct Case
	{
		std::string_view name;
		std::string_view snakeCase;
		uint32_t identifier;
	};
	const Case cases[] = {
		{"AddBlipForCoord", "ADD_BLIP_FOR_COORD", 0xc6f43d0e},
		{"AddPedDecorationFromHashes", "ADD_PED_DECORATION_FROM_HASHES", 0x70559ac7},
		{"GetGameTimer", "GET_GAME_TIMER", 0xa4ea0691},
		{"GetNumPlayerIdentifiers", "GET_NUM_PLAYER_IDENTIFIERS", 0xff7f66ab},
		{"IsPedAPlayer", "IS_PED_A_PLAYER", 0x404794ca},
		{"GetPlayerWeaponDefenseModifier2", "GET_PLAYER_WEAPON_DEFENSE_MODIFIER_2", 0x986b65ff},
		{"SetEntityCoords", "SET_ENTITY_COORDS", 0xdf70b41b},
		{"NetworkGetVoiceProximityOverrideForPlayer", "NETWORK_GET_VOICE_PROXIMITY_OVERRIDE_FOR_PLAYER", 0xffeef513},
		{"WasEventCanceled", "WAS_EVENT_CANCELED", 0x58382a19},
	};
	for (const auto& [name, snakeCase, identifier] : cases)
	{
		EXPECT_EQ(SnakeCase(name), snakeCase);
		EXPECT_EQ(HashName(snakeCase, NameCase::FoldAscii), identifier) << snakeCase;
		EXPECT_EQ(IdentifierOf(name), identifier) << name;
	}
	EXPECT_NE(IdentifierOf("GetPlayerWeaponDefenseModifier2"),
	          HashName("GET_PLAYER_WEAPON_DEFENSE_MODIFIER2", NameCase::FoldAscii));
}

TEST(TypedNativeCatalogue, FourNativesCarryTheHashOfTheirNameAfterAnUnderscore)
{
	const std::pair<std::string_view, uint32_t> cases[] = {
		{"AddBlipForArea", 0x6228f159},
		{"SetPedEyeColor", 0xec09db1b},
		{"SetPedFaceFeature", 0x6c8d4458},
		{"SetPedHeadOverlayColor", 0x78935a27},
	};
	int departing = 0;
	for (const auto& native : TypedNativeCatalogue())
	{
		departing += native.identifier != IdentifierFromLuaName(native.name) ? 1 : 0;
	}
	EXPECT_EQ(departing, 4);
	for (const auto& [name, identifier] : cases)
	{
		EXPECT_EQ(IdentifierOf(name), identifier) << name;
		EXPECT_EQ(HashName("_" + SnakeCase(name), NameCase::FoldAscii), identifier) << name;
		EXPECT_NE(IdentifierFromLuaName(name), identifier) << name;
	}
}

TEST(TypedNativeTable, AliasesShareTheWrapperOfTheirNative)
{
	const std::pair<const char*, const char*> aliases[] = {
		{"ApplyPedOverlay", "AddPedDecorationFromHashes"},
		{"SetPedDecoration", "AddPedDecorationFromHashes"},
		{"SetPedHairColor", "SetPedHairTint"},
		{"N_0xce5d0e5e315db238", "AddBlipForArea"},
	};
	for (const auto& [alias, native] : aliases)
	{
		ASSERT_NE(FindTypedNative(native), nullptr) << native;
		EXPECT_EQ(FindTypedNative(alias), FindTypedNative(native)) << alias;
	}
	std::set<lua_CFunction> wrappers;
	for (const auto& entry : TypedNativeEntries())
	{
		wrappers.insert(entry.wrapper);
	}
	auto names = CatalogueNames();
	EXPECT_EQ(TypedNativeEntries().size(), names.size());
	EXPECT_EQ(wrappers.size(), size_t(std::count_if(names.begin(), names.end(),
	                                                [](const auto& name) { return name.second.empty(); })));
}

TEST(TypedNativeTable, HoldsEveryNameOnceInByteOrder)
{
	std::vector<std::string> expected;
	for (const auto& [name, aliasOf] : CatalogueNames())
	{
		expected.push_back(name);
	}
	std::sort(expected.begin(), expected.end());
	std::vector<std::string> names;
	for (const auto& entry : TypedNativeEntries())
	{
		names.emplace_back(entry.name);
		EXPECT_EQ(FindTypedNative(names.back().c_str()), entry.wrapper) << entry.name;
	}
	EXPECT_EQ(names, expected);
}

TEST(TypedNativeTable, FindsOnlyTheExactNameUpToItsFirstZeroByte)
{
	const std::pair<std::string, bool> cases[] = {
		{"AddBlipForCoord", true},
		{"addBlipForCoord", false},
		{"ADD_BLIP_FOR_COORD", false},
		{"AddBlipForCoord ", false},
		{std::string("AddBlipForCoord\0tail", 20), true},
		{"", false},
		{"AddBlipFor", false},
		{"N_0xce5d0e5e315db238", true},
		{"N_0xCE5D0E5E315DB238", false},
		{"ZzzNoSuchNative", false},
	};
	for (const auto& [name, found] : cases)
	{
		EXPECT_EQ(FindTypedNative(name.c_str()) != nullptr, found) << name;
	}
	EXPECT_EQ(FindTypedNative(std::string("AddBlipForCoord\0tail", 20).c_str()), FindTypedNative("AddBlipForCoord"));
}
}
}
