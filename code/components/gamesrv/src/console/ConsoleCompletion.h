#pragma once

// Tab completion of the terminal console: the word before the cursor is
// completed with console command names, or with resource names when it is
// an argument of `ensure`, `start`, `stop` or `restart`. Only the command
// after the last ';' counts.

#include "KyExport.h"

#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace ky
{
using NameVisitor = std::function<void(const std::function<void(const std::string&)>&)>;

struct CompletionRequest
{
	// The line from its start up to the cursor.
	std::string_view textBeforeCursor;
	NameVisitor forAllCommands;
	NameVisitor forAllResources;
};

struct Completion
{
	// The word being completed, which every candidate begins with.
	std::string word;
	std::set<std::string> candidates;
};

KY_EXPORT Completion CompleteConsoleLine(const CompletionRequest& request);
}
