#include "CommandLine.h"

std::string JoinArguments(int argc, const char* const* argv)
{
	std::string line;
	for (int i = 1; i < argc; ++i)
	{
		line += '"';
		for (const char* c = argv[i]; *c; ++c)
		{
			if (*c == '\\' || *c == '"')
			{
				line += '\\';
			}
			line += *c;
		}
		line += "\" ";
	}
	return line;
}

bool HoldsQuotedArgument(std::string_view line, std::string_view argument)
{
	std::string quoted;
	quoted.reserve(argument.size() + 2);
	quoted += '"';
	quoted += argument;
	quoted += '"';
	// An argument opens at the start of the line or after the blank that
	// ends the one before; every other quote in the line is escaped, so a
	// quote at any other place is text inside an argument.
	for (size_t at = line.find(quoted); at != std::string_view::npos; at = line.find(quoted, at + 1))
	{
		if (at == 0 || line[at - 1] == ' ')
		{
			return true;
		}
	}
	return false;
}

bool WantsVersion(std::string_view line)
{
	return (HoldsQuotedArgument(line, "--version") && !HoldsQuotedArgument(line, "--start-node")) ||
	       HoldsQuotedArgument(line, "-V");
}

bool WantsHelp(std::string_view line)
{
	return (HoldsQuotedArgument(line, "--help") && !HoldsQuotedArgument(line, "--start-node")) ||
	       HoldsQuotedArgument(line, "-?");
}

std::string ChooseModeComponent(std::string_view line)
{
	if (line.find("-kydk") != std::string_view::npos)
	{
		return "ostra:server:kydk";
	}
	if (HoldsQuotedArgument(line, "+exec"))
	{
		return "ostra:server:main";
	}
	return "ostra:server:monitor";
}
