// The operator's edits of the print system's channel-filter table.

#include "ChannelFilterCommands.h"

#include "console/Console.h"
#include "console/ConsoleCommand.h"

#include <memory>
#include <regex>
#include <vector>

namespace console::internal
{
namespace
{
// Exact, case-sensitive words; anything else is the action none.
int ParseAction(const std::string& word)
{
	if (word == "noprint")
	{
		return kFilterNoPrint;
	}
	if (word == "devonly")
	{
		return kFilterDevOnly;
	}
	if (word == "drop")
	{
		return kFilterDrop;
	}
	return kFilterNone;
}

// The reverse of ParseAction, for the listing. A value outside the three named cases also reads as
// "none", so the result is a printable word for whatever int comes in.
const char* ActionName(int action)
{
	switch (action)
	{
		case kFilterNoPrint:
			return "noprint";
		case kFilterDevOnly:
			return "devonly";
		case kFilterDrop:
			return "drop";
		default:
			return "none";
	}
}

void AddFilter(const std::string& pattern, const std::string& action)
{
	// Catching the error here turns a pattern that does not compile, such as one with an unclosed
	// "(", into a warning instead of an exception that leaves the command handler.
	try
	{
		AddChannelFilter(pattern, ParseAction(action));
	}
	catch (const std::regex_error& error)
	{
		console::PrintWarning("cmd", "Channel pattern '%s' could not be compiled: %s\n", pattern, error.what());
	}
}
}

// Process-wide, like the manager they live in: never released.
std::vector<std::unique_ptr<ConsoleCommand>>* g_channelFilterCommands;

void RegisterChannelFilterCommands(ConsoleCommandManager* manager)
{
	// The vector owns the command objects; the manager passed in is the one they are made for.
	g_channelFilterCommands = new std::vector<std::unique_ptr<ConsoleCommand>>();
	auto* commands = g_channelFilterCommands;
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "con_addChannelFilter", AddFilter));
	commands->push_back(std::make_unique<ConsoleCommand>(
		manager, "con_removeChannelFilter", [](const std::string& pattern, const std::string& action) {
			// Removal passes the action along with the pattern, read by the same ParseAction as on
			// adding: "drop" gives kFilterDrop both times, while "Drop" gives kFilterNone.
			RemoveChannelFilter(pattern, ParseAction(action));
		}));
	commands->push_back(std::make_unique<ConsoleCommand>(manager, "con_channelFilters", [] {
		ForEachChannelFilter([](const std::string& pattern, int action) {
			console::Printf("cmd", "  %s: %s\n", pattern, ActionName(action));
		});
	}));
}
}
