// At this level a backslash does not protect a double quote: only the
// tokenizer knows that escape. Commands are cut in one pass and the buffer
// is shortened once by the caller, and each bracket's JSON extent is measured at most
// once, so a long script costs one scan.

#include "CommandBuffer.h"

#include "JsonExtent.h"

#include "console/ConsoleContext.h"

#include <string_view>

namespace console::internal
{
namespace
{
bool IsWait(std::string_view command)
{
	size_t start = 0;
	while (start < command.size() && static_cast<unsigned char>(command[start]) <= 0x20)
	{
		++start;
	}
	// Case-sensitive, and `waiting` counts too.
	return command.substr(start).starts_with("wait");
}
}

CutCommands CutBufferCommands(std::string_view text)
{
	std::vector<CutCommand> commands;
	JsonExtents extents(text);
	size_t start = 0;

	while (start < text.size())
	{
		size_t pos = start;
		bool inQuotes = false;
		size_t end = text.size();
		size_t next = text.size();

		while (pos < text.size())
		{
			char ch = text[pos];
			if (!inQuotes && (ch == '{' || ch == '['))
			{
				if (size_t length = extents.LengthAt(pos); length > 0)
				{
					pos += length;
					continue;
				}
			}
			if (ch == '"')
			{
				inQuotes = !inQuotes;
			}
			else if ((ch == ';' && !inQuotes) || ch == '\r' || ch == '\n')
			{
				end = pos;
				next = pos + 1;
				break;
			}
			++pos;
		}

		commands.push_back({std::string(text.substr(start, end - start)), start, inQuotes});
		start = next;
		if (IsWait(commands.back().text))
		{
			break;
		}
	}

	return {std::move(commands), start};
}
}

namespace console
{
std::vector<std::string> SplitCommands(std::string_view text)
{
	std::vector<std::string> commands;
	while (!text.empty())
	{
		internal::CutCommands cut = internal::CutBufferCommands(text);
		for (auto& command : cut.commands)
		{
			commands.push_back(std::move(command.text));
		}
		text.remove_prefix(cut.consumed);
	}
	return commands;
}
}
