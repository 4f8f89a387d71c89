#pragma once

// The program is built for the x86-64-v2 level it checks for here: a
// processor without POPCNT or SSSE3 is refused before anything else runs.
// Everything up to and including this check is built for baseline x86-64.

#include <optional>
#include <string>

struct ProcessorInfo
{
	bool popcnt = false;
	bool ssse3 = false;
	std::string brand;
};

ProcessorInfo ReadProcessorInfo();

// The operator's explanation when the processor falls short, nothing when
// it passes.
std::optional<std::string> FindProcessorShortfall(const ProcessorInfo& info);
