#pragma once

// What a player's console command prints, sorted for its two readers. The
// player is sent every print of the command, but an error (a script's,
// with its stack trace and the server's paths in it) only as one line
// saying that the command failed. The operator's console and log get the
// bans, warnings and errors, each saying which player ran which command:
// the rest is the player's own business and stays off the console.
//
// A print is told apart by its channel (bans) and by how the print system
// and the script runtimes open it: "^3Warning: ", "^1Error: ", "SCRIPT
// ERROR: " and the runtimes' "Error running ...", "Error in ...", with the
// stack trace printed right after an error ("^3> " lines) counted with it.
//
// Threads: one command's output, on the thread that runs it (svMain).

#include "KyExport.h"

#include <string>
#include <string_view>
#include <vector>

namespace ky
{
class KY_EXPORT PlayerCommandOutput
{
public:
	struct OperatorPrint
	{
		std::string channel;
		std::string text;
	};

	// `runner` names the player ("Player ann (id 3)"), `command` is the
	// command's word as the player typed it.
	PlayerCommandOutput(std::string runner, std::string command);

	// Each print of the command, in order.
	void Add(std::string_view channel, std::string_view text);

	const std::string& ForPlayer() const { return m_forPlayer; }
	const std::vector<OperatorPrint>& ForOperator() const { return m_forOperator; }

private:
	std::string m_runner;
	std::string m_command;
	std::string m_forPlayer;
	std::vector<OperatorPrint> m_forOperator;
	bool m_failed = false;
	// The last print was an error: a stack trace after it is the error's.
	bool m_afterError = false;
};
}
