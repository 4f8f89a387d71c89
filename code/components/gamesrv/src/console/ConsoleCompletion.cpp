#include "console/ConsoleCompletion.h"

#include <array>
#include <regex>

namespace ky
{
namespace
{
constexpr std::array<std::string_view, 4> kResourceCommands = {"ensure", "start", "stop", "restart"};

// Never offered: it exists to crash the server on purpose.
constexpr std::string_view kHiddenCommand = "_crash";

const std::regex& CommandLinePattern()
{
	static const std::regex pattern(R"((?:^|;\s*)([^\s;]+)(\s+(.+)?)?(?:$|;))", std::regex::ECMAScript);
	return pattern;
}

bool IsResourceCommand(const std::string& name)
{
	for (std::string_view command : kResourceCommands)
	{
		if (name == command)
		{
			return true;
		}
	}
	return false;
}
}

Completion CompleteConsoleLine(const CompletionRequest& request)
{
	std::string_view text = request.textBeforeCursor;
	size_t wordStart = text.find_last_of("; \t");
	wordStart = wordStart == std::string_view::npos ? 0 : wordStart + 1;

	Completion completion;
	completion.word = std::string(text.substr(wordStart));

	size_t commandStart = text.substr(0, wordStart).rfind(';');
	std::string command(text.substr(commandStart == std::string_view::npos ? 0 : commandStart));

	std::smatch match;
	bool completesArgument = std::regex_search(command, match, CommandLinePattern()) && match[2].matched;
	if (completesArgument && !IsResourceCommand(match[1].str()))
	{
		return completion;
	}

	const NameVisitor& source = completesArgument ? request.forAllResources : request.forAllCommands;
	source([&completion, completesArgument](const std::string& name) {
		if (!completesArgument && name == kHiddenCommand)
		{
			return;
		}
		if (name.starts_with(completion.word))
		{
			completion.candidates.insert(name);
		}
	});
	return completion;
}
}
