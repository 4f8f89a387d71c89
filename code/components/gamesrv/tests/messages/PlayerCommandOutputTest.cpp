/*
 * Feeds the prints of one command, as channel and text, into a PlayerCommandOutput and compares
 * the two views it gives back. The player's view is one string in print order, in which errors and
 * their traces shrink to a single fixed line. The operator's view is a list that keeps the
 * channels and holds just bans, warnings and errors, marked with who ran which command.
 */
#include "messages/PlayerCommandOutput.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace
{
using Prints = std::vector<std::pair<std::string, std::string>>;

// One run of a command. An empty forOperator means the operator is shown nothing.
struct OutputCase
{
	const char* what;
	Prints prints;
	std::string forPlayer;
	Prints forOperator;
};

// Reduces the operator's view to plain pairs, which compare directly with a row's list.
Prints OperatorPrints(const ky::PlayerCommandOutput& output)
{
	Prints prints;
	for (const auto& print : output.ForOperator())
	{
		prints.emplace_back(print.channel, print.text);
	}
	return prints;
}

TEST(PlayerCommandOutput, ThePlayerGetsWhatTheCommandPrintsAndTheOperatorItsBansWarningsAndErrors)
{
	// Put before an operator's print, built from the two constructor arguments used below. A trace
	// that follows an error goes without it, as it continues that print.
	const std::string ran = "Player ann (id 3) ran tban: ";
	const std::string failed = "Error: the command tban failed; the server's console says why.\n";
	const std::string trace = "^3> fn^7 (^5@probe/server.lua^7:2)\n^3> ^7 (^5@probe/server.lua^7:1)\n";
	// An error is known by how its text starts, with or without a colour code, so "no Error: here"
	// stays plain. Frame lines count as a trace just after an error; alone they are the player's.
	const OutputCase cases[] = {
	    {"plain lines are the player's alone", {{"script:probe", "hello\n"}, {"cmd", "Access denied for command x.\n"}},
	     "hello\nAccess denied for command x.\n", {}},
	    {"a ban goes to both", {{"bans", "Banned #1 bob (ip:127.0.0.2)\n"}}, "Banned #1 bob (ip:127.0.0.2)\n",
	     {{"bans", ran + "Banned #1 bob (ip:127.0.0.2)\n"}}},
	    {"a warning goes to both", {{"script:probe:warning:natives", "^3Warning: GetPlayerName was given -1^7\n"}},
	     "^3Warning: GetPlayerName was given -1^7\n",
	     {{"script:probe:warning:natives", ran + "^3Warning: GetPlayerName was given -1^7\n"}}},
	    {"a Lua error and its trace are one line for the player",
	     {{"script:probe", "before\n"},
	      {"script:probe", "^1SCRIPT ERROR: @probe/server.lua:2: broke^7\n"},
	      {"script:probe", trace},
	      {"script:probe", "after\n"}},
	     "before\n" + failed + "after\n",
	     {{"script:probe", ran + "^1SCRIPT ERROR: @probe/server.lua:2: broke^7\n"}, {"script:probe", trace}}},
	    {"a JavaScript error carries its stack in its text",
	     {{"script:js", "SCRIPT ERROR: Error: broke\n    at /srv/resources/js/main.js:3:9\n"}}, failed,
	     {{"script:js", ran + "SCRIPT ERROR: Error: broke\n    at /srv/resources/js/main.js:3:9\n"}}},
	    {"a .NET error", {{"script:net", "Error in function reference 2 of net: System.Exception: broke\n  at X\n"}},
	     failed, {{"script:net", ran + "Error in function reference 2 of net: System.Exception: broke\n  at X\n"}}},
	    {"two errors are still one line for the player",
	     {{"server", "^1Error: first^7\n"}, {"server", "^1Error: second^7\n"}}, failed,
	     {{"server", ran + "^1Error: first^7\n"}, {"server", ran + "^1Error: second^7\n"}}},
	    {"frame lines without an error before them are plain", {{"script:probe", trace}}, trace, {}},
	    {"a print that merely mentions an error is plain", {{"script:probe", "no Error: here\n"}}, "no Error: here\n",
	     {}},
	};
	for (const OutputCase& c : cases)
	{
		// A new object per row, since an error seen in one row changes how later prints are taken.
		ky::PlayerCommandOutput output("Player ann (id 3)", "tban");
		for (const auto& [channel, text] : c.prints)
		{
			output.Add(channel, text);
		}
		EXPECT_EQ(output.ForPlayer(), c.forPlayer) << c.what;
		EXPECT_EQ(OperatorPrints(output), c.forOperator) << c.what;
	}
}
}
