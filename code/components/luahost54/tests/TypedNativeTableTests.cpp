// The typed native table as the catalogue builds it: each native with the
// identifier and kinds of its line in the catalogue's listing, the
// identifiers its names give, the aliases, every name of the listing once
// and in byte order, and how a lookup treats names that are almost right.

#include "TypedNativeIdentifier.h"
#include "TypedNativeTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iomanip>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace ky::typed_natives
{
namespace
{
// The word the catalogue and its listing write a kind in.
std::string KindWord(Kind kind)
{
	// There is no default label, so a compiler that warns about unhandled enumerators can point at
	// a kind added without its word. A value with no case falls out of the switch and shows up as
	// "?" in the compared line.
	switch (kind)
	{
		case Kind::Integer: return "integer";
		case Kind::Number: return "number";
		case Kind::Boolean: return "boolean";
		case Kind::Hash: return "hash";
		case Kind::String: return "string";
		case Kind::IntegerOut: return "integer-out";
		case Kind::BooleanOut: return "boolean-out";
		case Kind::Nothing: return "nothing";
		case Kind::Integer64: return "integer64";
		case Kind::Vector3: return "vector3";
		case Kind::Object: return "object";
	}
	return "?";
}

// The lines of the listing the build writes from the natives catalogue, cut
// into their fields: name, identifier, result, arguments, the name it is
// another name of.
std::vector<std::vector<std::string>> ListingRows()
{
	std::vector<std::vector<std::string>> rows;
	std::ifstream listing(TYPED_NATIVES_LISTING);
	// ASSERT_TRUE needs a function returning void, so an unreadable listing is reported here and
	// the function goes on to return no rows. Callers must cope with an empty result.
	EXPECT_TRUE(listing) << TYPED_NATIVES_LISTING;
	for (std::string line; std::getline(listing, line);)
	{
		std::vector<std::string> fields;
		std::istringstream row(line);
		for (std::string field; std::getline(row, field, '\t');)
		{
			fields.push_back(field);
		}
		// Splitting with getline yields no field after a final tab, so a line that ends in empty
		// fields comes out short: "name, identifier, result" followed by two tabs gives four
		// fields. Padding to five lets callers index fields[3] and fields[4] without a check.
		fields.resize(5);
		rows.push_back(std::move(fields));
	}
	return rows;
}

// Every typed name of the natives catalogue, with the name it is another
// name of ("" for none), from the listing the build writes from it.
std::vector<std::pair<std::string, std::string>> CatalogueNames()
{
	std::vector<std::pair<std::string, std::string>> names;
	for (const auto& fields : ListingRows())
	{
		names.emplace_back(fields[0], fields[4]);
	}
	return names;
}

TEST(TypedNativeCatalogue, EachNativeHasTheIdentifierAndKindsOfItsListedLine)
{
	std::vector<std::string> listed;
	for (const auto& fields : ListingRows())
	{
		// Rows that name another native are aliases and have no entry of their own in the
		// catalogue; the table tests cover them.
		if (fields[4].empty())
		{
			listed.push_back(fields[0] + " " + fields[1] + " " + fields[2] + "(" + fields[3] + ")");
		}
	}
	std::vector<std::string> built;
	for (const auto& native : TypedNativeCatalogue())
	{
		std::ostringstream line;
		// setw holds for the next output alone, while hex and setfill stay in force. The padding
		// makes 0x1234 come out as 0x00001234, and the later output is text, which the hex mode
		// does not touch.
		line << native.name << " 0x" << std::hex << std::setw(8) << std::setfill('0') << native.identifier << " "
		     << KindWord(native.result) << "(";
		for (int i = 0; i < native.slotCount; ++i)
		{
			line << (i > 0 ? "," : "") << KindWord(native.slots[i]);
		}
		line << ")";
		built.push_back(line.str());
	}
	// Without this check an unreadable listing and an empty catalogue would compare as equal.
	EXPECT_FALSE(listed.empty());
	// Comparing vectors also compares order, so the catalogue has to keep the order of the
	// listing's rows that are not aliases.
	EXPECT_EQ(built, listed);
}

TEST(TypedNativeCatalogue, OutSlotsStandAfterEveryOtherSlot)
{
	for (const auto& native : TypedNativeCatalogue())
	{
		// Once an out slot is seen the flag stays set for the rest of the native. Slots of
		// integer, integer-out, integer would fail at the third, where outSeen is true and the
		// slot is no out kind.
		bool outSeen = false;
		for (int i = 0; i < native.slotCount; ++i)
		{
			bool out = IsOutKind(native.slots[i]);
			EXPECT_FALSE(outSeen && !out) << native.name;
			outSeen = outSeen || out;
		}
	}
}

// UpperSnakeCase writes into the caller's buffer and returns the length it used, to which the text
// is then cut. Twice kLongestLuaName leaves room for an underscore before each character of a name
// of that length.
std::string SnakeCase(std::string_view name)
{
	std::string text(2 * kLongestLuaName, '\0');
	text.resize(UpperSnakeCase(name, text.data()));
	return text;
}

// Searches the catalogue itself, not the lookup table, so an alias is not found here. A missing
// name is recorded as a failure and gives 0, so the calling test runs on.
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
	// The rows include single-letter words, as in IS_PED_A_PLAYER, where two capitals in a row
	// begin two words, and a closing digit that gets an underscore of its own.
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
		// Three separate steps are checked, so that a failure tells which one broke: the spelling,
		// the hash of that spelling, and the identifier stored in the catalogue.
		EXPECT_EQ(SnakeCase(name), snakeCase);
		EXPECT_EQ(HashName(snakeCase, NameCase::FoldAscii), identifier) << snakeCase;
		EXPECT_EQ(IdentifierOf(name), identifier) << name;
	}
	// The underscore before the digit matters: hashing MODIFIER2 in place of MODIFIER_2 gives a
	// different identifier.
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
	// The count runs over the whole catalogue and the loop below shows that four distinct names
	// depart from the rule. Together they prove that no other native does, so a new exception must
	// be added to the cases and the count.
	EXPECT_EQ(departing, 4);
	for (const auto& [name, identifier] : cases)
	{
		EXPECT_EQ(IdentifierOf(name), identifier) << name;
		// For AddBlipForArea the hashed text is "_ADD_BLIP_FOR_AREA".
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
		// Two failed lookups would both give null and compare as equal, so the native must be
		// found before the alias is compared with it.
		ASSERT_NE(FindTypedNative(native), nullptr) << native;
		EXPECT_EQ(FindTypedNative(alias), FindTypedNative(native)) << alias;
	}
	// A set keeps one copy of each function pointer, so aliases add nothing to it. Its size
	// matching the number of rows without an alias target shows that separate natives do not share
	// a wrapper.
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
	// std::string compares characters as unsigned bytes, with no regard to locale: capitals sort
	// before the underscore and the underscore before small letters, so "N_0x..." stands ahead of
	// a name starting with "Ne".
	std::sort(expected.begin(), expected.end());
	std::vector<std::string> names;
	for (const auto& entry : TypedNativeEntries())
	{
		names.emplace_back(entry.name);
		// The copy in names supplies the zero-terminated text that the lookup takes.
		EXPECT_EQ(FindTypedNative(names.back().c_str()), entry.wrapper) << entry.name;
	}
	// A missing, repeated or misplaced entry fails here, since both length and order must match.
	EXPECT_EQ(names, expected);
}

TEST(TypedNativeTable, FindsOnlyTheExactNameUpToItsFirstZeroByte)
{
	// The explicit length of 20 (15 letters, the zero byte, 4 letters of tail) is needed because a
	// string built from the bare literal would end at the zero byte and test nothing new.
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
	// Beyond being found, the name with a tail must lead to the same wrapper as the plain name.
	EXPECT_EQ(FindTypedNative(std::string("AddBlipForCoord\0tail", 20).c_str()), FindTypedNative("AddBlipForCoord"));
}
}
}
