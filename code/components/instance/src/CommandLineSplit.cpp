#include "CommandLineSplit.h"

namespace ky
{
std::expected<std::vector<std::string>, std::string> TokenizeCommandLine(std::string_view text)
{
	std::vector<std::string> tokens;
	std::string current;
	bool quoted = false;
	// A pair of quotes makes a token even when nothing stands between them,
	// so `+set name ""` keeps its empty value.
	bool started = false;

	auto finishToken = [&] {
		if (started)
		{
			tokens.push_back(std::move(current));
		}
		current.clear();
		started = false;
	};

	for (size_t i = 0; i < text.size(); ++i)
	{
		char c = text[i];
		if (c == '\\')
		{
			if (i + 1 == text.size())
			{
				return std::unexpected("cannot end with escape");
			}
			char next = text[++i];
			started = true;
			switch (next)
			{
				case 'n':
					current.push_back('\n');
					break;
				case '\\':
				case '"':
				case ' ':
					current.push_back(next);
					break;
				default:
					return std::unexpected("unknown escape sequence");
			}
		}
		else if (c == '"')
		{
			quoted = !quoted;
			started = true;
		}
		else if (c == ' ' && !quoted)
		{
			finishToken();
		}
		else
		{
			current.push_back(c);
			started = true;
		}
	}
	finishToken();
	return tokens;
}

std::expected<CommandLineSplit, std::string> SplitCommandLine(std::string_view text)
{
	auto arguments = TokenizeCommandLine(text);
	if (!arguments)
	{
		return std::unexpected(arguments.error());
	}

	const auto& list = *arguments;
	CommandLineSplit split;
	// Every position is examined in its own turn, also those just taken as a
	// pair's name and value or as a command's arguments.
	for (size_t i = 0; i < list.size(); ++i)
	{
		const std::string& argument = list[i];
		if (argument.size() < 2 || argument[0] != '+')
		{
			continue;
		}

		if (argument == "+set" && i + 2 < list.size())
		{
			split.setList.emplace_back(list[i + 1], list[i + 2]);
			continue;
		}

		std::vector<std::string> command{argument.substr(1)};
		for (size_t j = i + 1; j < list.size() && !list[j].starts_with('+'); ++j)
		{
			command.push_back(list[j]);
		}
		split.commandList.push_back(std::move(command));
	}
	return split;
}
}
