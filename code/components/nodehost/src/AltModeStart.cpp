// The alternate mode: the launcher hands a command line that holds
// "--start-node" to QuovanStartNode, and the process runs as plain Node.js
// from there (children forked by it run the same executable the same way).
// The ICU data location is the installation's: a file beside the
// executable, unless the environment names one already. The library is
// built on the system's ICU, which has no data file, so that file is never
// read.

#include <node.h>
#include <uv.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr const char* kAltModeOption = "--start-node";

std::string ExecutableFolder()
{
	char path[1024];
	size_t length = sizeof(path);
	if (uv_exepath(path, &length) != 0)
	{
		return ".";
	}
	std::string executable(path, length);
	size_t slash = executable.rfind('/');
	return slash == std::string::npos ? "." : executable.substr(0, slash);
}
}

extern "C" __attribute__((visibility("default"))) int QuovanStartNode(int argc, char** argv)
{
	setenv("KEZ_ICU_PATH", (ExecutableFolder() + "/icudtl.dat").c_str(), 0);

	// Node's options come before the script: a "--start-node" after the
	// script's path is the script's own argument, so the option goes first
	// unless it is there already.
	std::vector<char*> arguments(argv, argv + argc);
	std::string option = kAltModeOption;
	if (argc < 2 || std::strcmp(argv[1], kAltModeOption) != 0)
	{
		arguments.insert(arguments.begin() + 1, option.data());
	}
	char* execArguments[] = {option.data()};
	return node::Start(static_cast<int>(arguments.size()), arguments.data(), 1, execArguments);
}
