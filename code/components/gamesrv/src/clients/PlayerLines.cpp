/*
 * Prints the join and leave lines; a drop reason goes through OneLine first, as it may hold line
 * breaks.
 */
#include "clients/PlayerLines.h"

#include "clients/UnmappedAddress.h"

#include "console/Console.h"

namespace ky
{
namespace
{
constexpr const char* kChannel = "players";
}

std::string OneLine(const std::string& text)
{
	std::string line;
	// With nothing but line breaks, npos + 1 wraps to 0 and the result is empty. "a\r\nb\n" gives
	// "a / b".
	for (char ch : text.substr(0, text.find_last_not_of("\r\n") + 1))
	{
		if (ch == '\n')
		{
			line += " / ";
		}
		else if (ch != '\r')
		{
			line += ch;
		}
	}
	return line;
}

void PrintJoinLine(Client& client)
{
	console::Printf(kChannel, "Player %s (id %d) joined from %s.\n", client.GetName(), client.GetNetId(),
	                Unmapped(client.GetAddress()).ToString());
}

void PrintDropLine(Client& client, const std::string& reason)
{
	console::Printf(kChannel, "Player %s (id %d) left: %s\n", client.GetName(), client.GetNetId(), OneLine(reason));
}
}
