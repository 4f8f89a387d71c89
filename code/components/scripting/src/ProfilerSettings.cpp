#include "ProfilerSettings.h"

#include "console/ConVar.h"

namespace ky
{
namespace
{
// Made on first use and kept for the process: the default context outlives
// every reader.
ConVar<std::string>& Setting(const char* name, const char* defaultValue)
{
	return *new ConVar<std::string>(console::GetDefaultContext(), name, ConVar_None, defaultValue);
}
}

std::string ProfilerDevToolsUrl()
{
	static ConVar<std::string>& setting =
	    Setting("profiler_devToolsUrl", "https://devtools.invalid/serve_rev/@0/inspector.html");
	return setting.GetValue();
}

std::string ProfilerProductUrl()
{
	static ConVar<std::string>& setting = Setting("profiler_productUrl", "https://quovan.invalid/");
	return setting.GetValue();
}
}
