/*
 * Pins the texts and images that identify a server's window: the titles built from game and host
 * name, the lookups behind them, and the icons decoded from base64 text. The lookup tests declare
 * variables in the process-wide context, so they count on no such variable being there beforehand.
 */
#include "IconImages.h"
#include "WindowTitles.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <botan/base64.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
TEST(ServerGuiTitles, WindowAndTextConsoleTitlesNameGameAndHost)
{
	EXPECT_EQ(ky::MakeWindowTitle("gta5", "My box"), "Quovan Server (QuovanServer/gta5) - My box");
	EXPECT_EQ(ky::MakeTextConsoleTitle("gta5", false, "My box"), "Quovan Server (QuovanServer/gta5) - My box");
	EXPECT_EQ(ky::MakeTextConsoleTitle("gta5", true, "My box"), "Quovan Server (QuovanServer/gta5/Castellan) - My box");
}

TEST(ServerGuiTitles, GameNameComesFromTheContextThenItsParentThenUnknown)
{
	fwRefContainer<console::Context> context;
	console::CreateContext(console::GetDefaultContext(), &context);
	EXPECT_EQ(ky::GameNameOf(context.GetRef()), "unknown");
	{
		ConVar<std::string> inherited(console::GetDefaultContext(), "gamename", ConVar_None, "rdr3");
		EXPECT_EQ(ky::GameNameOf(context.GetRef()), "rdr3");
		// Declared while the inherited value still exists, so the next check proves that the
		// nearer context wins.
		ConVar<std::string> own(context, "gamename", ConVar_None, "gta5");
		EXPECT_EQ(ky::GameNameOf(context.GetRef()), "gta5");
		EXPECT_FALSE(ky::FindSetting(context.GetRef(), "sv_hostname").has_value());
	}
}

TEST(ServerGuiTitles, CastellanModeCountsByExistenceNotValue)
{
	EXPECT_FALSE(ky::IsCastellanServer());
	// The value is false on purpose: declaring the variable is enough to switch the answer.
	ConVar<bool> mode(console::GetDefaultContext(), "CastellanServerMode", ConVar_None, false);
	EXPECT_TRUE(ky::IsCastellanServer());
}

// A 2 x 2 PNG: red, green / blue, white.
const char* kTinyPng =
    "iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEklEQVR4nGP4z8DAAMIM/4EAAB/uBfsL2WiLAAAAAElFTkSuQmCC";

TEST(ServerGuiIcons, AnImageGivesTheSourceSizeAndA16PixelCopy)
{
	auto icons = ky::BuildIcons(kTinyPng);
	// Stops the test here on failure, since the lines below dereference the optional.
	ASSERT_TRUE(icons.has_value());
	EXPECT_EQ(icons->big.width, 2);
	EXPECT_EQ(icons->big.height, 2);
	// Four bytes per pixel: 2 x 2 x 4 = 16.
	EXPECT_EQ(icons->big.rgba.size(), 16u);
	EXPECT_EQ(icons->small.width, 16);
	EXPECT_EQ(icons->small.height, 16);
	EXPECT_EQ(icons->small.rgba.size(), 16u * 16u * 4u);
}

TEST(ServerGuiIcons, BadTextOrBytesGiveNoIcon)
{
	const std::string garbage = Botan::base64_encode(std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8});
	// The inputs fail at different stages: some are no usable base64, garbage decodes to eight
	// bytes that are no image, and the last is just the first eight characters of kTinyPng.
	for (const std::string& text : {std::string("not base64!"), std::string(""), garbage, std::string("iVBORw0K")})
	{
		EXPECT_FALSE(ky::BuildIcons(text).has_value()) << text;
	}
}
}
