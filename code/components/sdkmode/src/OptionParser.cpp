#include "OptionParser.h"

#include "Error.h"

#include <boost/tokenizer.hpp>

#include <vector>

namespace ky
{
std::expected<std::string, std::string> ParseKydkCommandLine(const std::string& commandLine)
{
	std::vector<std::string> tokens;
	try
	{
		boost::escaped_list_separator<char> separator('\\', ' ', '"');
		boost::tokenizer<boost::escaped_list_separator<char>> tokenizer(commandLine, separator);
		tokens.assign(tokenizer.begin(), tokenizer.end());
	}
	catch (const boost::escaped_list_error& error)
	{
		return std::unexpected(std::string("the command line cannot be split: ") + error.what());
	}
	if (tokens.size() < 2)
	{
		return std::unexpected("the command line must hold -kydk and the editor's id");
	}
	if (tokens[0] != "-kydk")
	{
		return std::unexpected("-kydk must be the first argument, not \"" + tokens[0] + "\"");
	}
	return tokens[1];
}

bool OptionParser::Parse(const std::string& commandLine)
{
	auto pipeId = ParseKydkCommandLine(commandLine);
	if (!pipeId)
	{
		FatalError("Development-kit mode refused its command line: %s.", pipeId.error());
	}
	m_pipeId = *pipeId;
	return true;
}
}
