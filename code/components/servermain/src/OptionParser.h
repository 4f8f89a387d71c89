#pragma once

// The main mode's parsed command line, kept in the server instance's
// registry: the "+set" pairs applied before anything attaches, and the
// other "+" commands, run in both configuration passes.

#include "Registry.h"
#include "fwRefCountable.h"

#include <string>
#include <utility>
#include <vector>

namespace ky
{
class OptionParser : public fwRefCountable
{
public:
	std::vector<std::pair<std::string, std::string>> setPairs;
	std::vector<std::vector<std::string>> commands;
};
}

DECLARE_INSTANCE_TYPE(ky::OptionParser)
