// The operator's channel-filter commands over the print system's table.

#include "ConsoleTestSupport.h"

namespace
{
using console_test::PrintCapture;

class ChannelFilters : public ::testing::Test
{
protected:
	// The table is process-wide: leave it empty for the next case.
	void TearDown() override
	{
		// Entries are copied out first, because removing them inside the callback would change the
		// table while it is being walked.
		std::vector<std::pair<std::string, int>> entries;
		console::ForEachChannelFilter(
			[&](const std::string& pattern, int action) { entries.emplace_back(pattern, action); });
		for (const auto& [pattern, action] : entries)
		{
			console::RemoveChannelFilter(pattern, action);
		}
	}

	void Run(const std::string& line)
	{
		// The commands go through the access check, so the line runs as the principal that may use
		// them by default.
		se::ScopedPrincipal operatorConsole(se::Principal{"system.console"});
		console::GetDefaultContext()->ExecuteSingleCommand(line);
	}

	std::string Listing()
	{
		PrintCapture listing;
		Run("con_channelFilters");
		return listing.Text("cmd");
	}
};

// The listing follows neither insertion order nor action names: chat comes before net, and noprint
// before drop although drop was added first. A repeated entry is kept once, and an unknown action
// word is stored as none.
TEST_F(ChannelFilters, ListsEntriesByPatternThenAction)
{
	EXPECT_EQ(Listing(), "");
	Run("con_addChannelFilter net drop");
	Run("con_addChannelFilter net noprint");
	Run("con_addChannelFilter net noprint");
	Run("con_addChannelFilter chat whatever");
	EXPECT_EQ(Listing(), "  chat: none\n  net: noprint\n  net: drop\n");
}

TEST_F(ChannelFilters, RemovesOnlyTheEntryWithTheSameAction)
{
	Run("con_addChannelFilter voice devonly");
	Run("con_removeChannelFilter voice drop");
	EXPECT_EQ(Listing(), "  voice: devonly\n");
	Run("con_removeChannelFilter voice devonly");
	EXPECT_EQ(Listing(), "");
}

// One quoted argument carries two patterns split by a blank. "server*" takes server-main and,
// ignoring case, Server; "net" has no star and so leaves network alone.
TEST_F(ChannelFilters, DropFilterSilencesMatchingChannels)
{
	Run("con_addChannelFilter \"server* net\" drop");
	PrintCapture output;
	for (const char* channel : {"server-main", "Server", "net", "network"})
	{
		console::Printf(channel, "%s\n", channel);
	}
	EXPECT_EQ(output.Text(), "network\n");
}

TEST_F(ChannelFilters, DevonlyFollowsTheDeveloperVariable)
{
	Run("con_addChannelFilter debug devonly");
	PrintCapture output;
	console::Printf("debug", "hidden\n");
	Run("developer 1");
	console::Printf("debug", "shown\n");
	// The variable outlives the case, and TearDown clears only the filters, so it is set back
	// here.
	Run("developer 0");
	EXPECT_EQ(output.Text("debug"), "shown\n");
}

TEST_F(ChannelFilters, MissingActionIsReportedByTheCommandLayer)
{
	PrintCapture output;
	Run("con_addChannelFilter onlypattern");
	EXPECT_EQ(output.Text("cmd"), "Argument count mismatch (passed 1, wanted 2)\n");
}
}
