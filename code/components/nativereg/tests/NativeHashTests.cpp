#include "NativeHash.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct HashCase
{
	std::string name;
	uint64_t hash;
};

TEST(NativeHash, MatchesReferenceValues)
{
	const HashCase cases[] = {
		{"GET_GAME_TIMER", 0xA4EA0691},
		{"get_game_timer", 0xA4EA0691},
		{"Get_Game_TIMER", 0xA4EA0691},
		{"DUPLICATE_FUNCTION_REFERENCE", 0xF4E2079D},
		{"DELETE_FUNCTION_REFERENCE", 0x1E86F206},
		{"a", 0xCA2E9442},
		{"", 0},
		// Bytes of 0x80 and above are widened as signed values; unsigned
		// widening would give 0x7D4B7A55.
		{"\xE9", 0x409848FF},
		// The name ends at its first NUL.
		{std::string("AB\0C", 4), ky::HashNativeName("ab")},
	};
	for (const auto& entry : cases)
	{
		EXPECT_EQ(ky::HashNativeName(entry.name), entry.hash) << "name of " << entry.name.size() << " bytes";
	}
}

TEST(NativeHash, NeverSetsTheUpperHalf)
{
	EXPECT_EQ(ky::HashNativeName("\xFF\xFE\xFD\x80 any name") >> 32, 0u);
}

TEST(NativeHash, ScriptHashesWidenedWithTheirSignNameTheirLowHalf)
{
	struct ScriptCase
	{
		uint64_t given;
		uint64_t named;
	};
	const ScriptCase cases[] = {
		// `GET_GAME_TIMER` as a signed 32-bit literal, widened with its sign.
		{static_cast<uint64_t>(int64_t{static_cast<int32_t>(0xA4EA0691)}), 0xA4EA0691},
		{0xFFFFFFFF80000000ull, 0x80000000},
		{0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFF},
		// Values that are no sign-widened 32-bit number stay as they are.
		{0xA4EA0691, 0xA4EA0691},
		{0x7FFFFFFF, 0x7FFFFFFF},
		{0, 0},
		{0xFFFFFFFF7FFFFFFFull, 0xFFFFFFFF7FFFFFFFull},
		{0x00000001A4EA0691ull, 0x00000001A4EA0691ull},
		{0xCE5D0E5E315DB238ull, 0xCE5D0E5E315DB238ull},
	};
	for (const auto& entry : cases)
	{
		EXPECT_EQ(ky::NativeHashFromScript(entry.given), entry.named) << std::hex << entry.given;
	}
}

static_assert(ky::HashNativeName("GET_GAME_TIMER") == 0xA4EA0691, "usable at compile time");
}
