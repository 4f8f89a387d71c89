#pragma once

// Lets console variables and commands hold a net::NetworkList: its text form
// is the list's own, and its type name in help output is "NetworkList".

#include "IpNetwork.h"

#include "console/ConsoleArgumentType.h"

template<>
struct ConsoleArgumentType<net::NetworkList>
{
	static std::string Unparse(const net::NetworkList& input) { return input.ToString(); }

	// Never fails: unreadable pieces are left out.
	static bool Parse(const std::string& input, net::NetworkList* out)
	{
		*out = net::NetworkList::Parse(input);
		return true;
	}
};

template<>
inline std::string ConsoleTypeName<net::NetworkList>()
{
	return "NetworkList";
}
