/*
 * Scans the arguments for the switch and, when asked, loads a library from the running
 * executable's own folder and passes the same arguments on to its start function.
 */
#include "NodeStart.h"

#include <cstdio>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace
{
using StartEntry = int (*)(int, char**);

std::string ExecutableFolder()
{
	char path[4096];
	// readlink adds no terminator, so the returned length marks the end of the text.
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
	{
		return ".";
	}
	std::string executable(path, static_cast<size_t>(length));
	// Cuts from the last slash on: "/opt/a/server" gives "/opt/a".
	return executable.substr(0, executable.rfind('/'));
}
}

bool WantsNodeStart(int argc, char** argv)
{
	for (int i = 1; i < argc; ++i)
	{
		if (std::strcmp(argv[i], "--start-node") == 0)
		{
			return true;
		}
	}
	return false;
}

int StartNode(int argc, char** argv)
{
	std::string library = ExecutableFolder() + "/nodehost.so";
	// RTLD_NOW makes an unresolved function fail here, where dlerror can say why, instead of
	// during the run.
	void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
	if (!handle)
	{
		std::fprintf(stderr, "Could not load %s: %s\n", library.c_str(), dlerror());
		return 1;
	}
	auto start = reinterpret_cast<StartEntry>(dlsym(handle, "QuovanStartNode"));
	if (!start)
	{
		std::fprintf(stderr, "%s has no Node.js start entry\n", library.c_str());
		return 1;
	}
	return start(argc, argv);
}
