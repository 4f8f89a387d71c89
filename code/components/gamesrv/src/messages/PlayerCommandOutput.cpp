/*
 * Sorts each print of a command into text for the player and entries for the operator. Add
 * classifies one print from its opening words, its channel and whether the print before it was an
 * error, so prints must arrive in the order they were made. Both results build up in the object
 * and are read through its accessors.
 */
#include "messages/PlayerCommandOutput.h"

#include <fmt/printf.h>

#include <utility>

namespace ky
{
namespace
{
enum class Kind
{
	Plain,
	Ban,
	Warning,
	Error,
};

struct Opening
{
	std::string_view text;
	Kind kind;
};

// How prints open, after any colour codes: the print system's warnings and
// errors, and the errors the script runtimes print for a failed call.
constexpr Opening kOpenings[] = {
    {"Warning: ", Kind::Warning},
    {"Error: ", Kind::Error},
    {"SCRIPT ERROR: ", Kind::Error},
    {"Error running ", Kind::Error},
    {"Error in ", Kind::Error},
    {"Error while ", Kind::Error},
    {"Error after ", Kind::Error},
    {"Error loading ", Kind::Error},
    {"Error parsing ", Kind::Error},
    {"Error starting ", Kind::Error},
};

constexpr std::string_view kBanChannel = "bans";
// A frame line of a formatted stack trace.
constexpr std::string_view kFrameOpening = "^3> ";

std::string_view WithoutColours(std::string_view text)
{
	while (text.size() >= 2 && text[0] == '^' && text[1] >= '0' && text[1] <= '9')
	{
		text.remove_prefix(2);
	}
	return text;
}

// Blank lines between frames are allowed, but one other line rules the whole text out: "^3>
// a\n\n^3> b\n" passes, "^3> a\ndone\n" does not.
bool IsStackTrace(std::string_view text)
{
	if (text.empty())
	{
		return false;
	}
	while (!text.empty())
	{
		size_t end = text.find('\n');
		std::string_view line = text.substr(0, end);
		if (!line.empty() && !line.starts_with(kFrameOpening))
		{
			return false;
		}
		text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
	}
	return true;
}

Kind KindOf(std::string_view channel, std::string_view text)
{
	// The opening wins over the channel: a print on "bans" that starts "^1Error: " is an Error,
	// not a Ban.
	std::string_view opening = WithoutColours(text);
	for (const Opening& row : kOpenings)
	{
		if (opening.starts_with(row.text))
		{
			return row.kind;
		}
	}
	return channel == kBanChannel ? Kind::Ban : Kind::Plain;
}
}

PlayerCommandOutput::PlayerCommandOutput(std::string runner, std::string command)
    : m_runner(std::move(runner)), m_command(std::move(command))
{
}

void PlayerCommandOutput::Add(std::string_view channel, std::string_view text)
{
	bool trace = m_afterError && IsStackTrace(text);
	Kind kind = trace ? Kind::Error : KindOf(channel, text);
	// A trace counts as an error here, so one split over several prints is still recognised.
	m_afterError = kind == Kind::Error;
	if (kind == Kind::Error)
	{
		if (!std::exchange(m_failed, true))
		{
			m_forPlayer += fmt::sprintf("Error: the command %s failed; the server's console says why.\n", m_command);
		}
	}
	else
	{
		m_forPlayer += text;
	}
	if (kind != Kind::Plain)
	{
		m_forOperator.push_back(
		    {std::string(channel), trace ? std::string(text) : fmt::sprintf("%s ran %s: %s", m_runner, m_command, text)});
	}
}
}
