#pragma once

// The mode's command line: "-kydk" and the editor's link id, joined by the
// launcher as quoted arguments each followed by a blank.

#include "Registry.h"
#include "fwRefCountable.h"

#include <expected>
#include <string>

namespace ky
{
// The id (token 1), or the text naming what is wrong with the line.
std::expected<std::string, std::string> ParseKydkCommandLine(const std::string& commandLine);

class OptionParser : public fwRefCountable
{
public:
	// A refused line ends the process with a fatal error naming the fault.
	bool Parse(const std::string& commandLine);

	const std::string& GetPipeId() const { return m_pipeId; }

private:
	// Written once on the first thread before the server runs.
	std::string m_pipeId;
};
}

DECLARE_INSTANCE_TYPE(ky::OptionParser)
