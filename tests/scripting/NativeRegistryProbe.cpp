// A test component that says which natives the server as built has: once
// the server instance is made (after every other handler, so after every
// component registered its natives for the game it serves), it reads the
// candidates from the file QUOVAN_NATIVE_NAMES names, one a line as a native
// identifier in hexadecimal and a label, and prints "has LABEL" on the
// channel "nativeprobe" for each one registered, then "probed N".

#include "InitFunction.h"
#include "ScriptEngine.h"
#include "ServerInstanceBase.h"

#include "console/Console.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <string>

namespace
{
void PrintRegisteredNatives()
{
	const char* path = std::getenv("QUOVAN_NATIVE_NAMES");
	std::ifstream names(path ? path : "");
	if (!names)
	{
		console::Printf("nativeprobe", "no names to probe\n");
		return;
	}
	int probed = 0;
	for (std::string line; std::getline(names, line);)
	{
		size_t blank = line.find(' ');
		if (blank == std::string::npos)
		{
			continue;
		}
		++probed;
		uint64_t identifier = std::strtoull(line.c_str(), nullptr, 16);
		if (ky::ScriptEngine::GetNativeHandlerPtr(identifier))
		{
			console::Printf("nativeprobe", "has %s\n", line.substr(blank + 1));
		}
	}
	console::Printf("nativeprobe", "probed %d\n", probed);
}

InitFunction g_probe([] {
	ky::ServerInstanceBase::OnServerCreate.Connect(
	    [](ky::ServerInstanceBase*) {
		    PrintRegisteredNatives();
		    return true;
	    },
	    std::numeric_limits<int>::max());
});
}
