#include "MonoComponentHostShared.h"

#include "Utils.h"

namespace ky::mono
{
std::string RuntimeRoot()
{
	return GetExecutableDirectory() + "ostra/clr2/";
}

// ':' joins search paths on Linux; a ';' would make Mono read one long
// folder name that does not exist.
std::string MonoSearchPath(const std::string& runtimeRoot)
{
	return runtimeRoot + "lib/mono/4.5/" + ":" + runtimeRoot + "lib/mono/4.5/" + "v2/";
}
}
