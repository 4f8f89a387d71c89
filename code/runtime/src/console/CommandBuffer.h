#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console::internal
{
struct CutCommand
{
	std::string text;
	// Where the command begins in the buffer it was cut from.
	size_t offset;
	// The line ended inside double quotes: a closing quote is missing.
	bool openQuote;
};

struct CutCommands
{
	std::vector<CutCommand> commands;
	// Bytes of the buffer's front that the commands and their separators
	// took; they leave the buffer.
	size_t consumed;
};

// Cuts commands off the front of buffer at ';' outside double quotes and at
// every line break, keeping JSON objects and arrays whole, and stops after a
// command that begins with `wait`.
CutCommands CutBufferCommands(std::string_view buffer);
}
