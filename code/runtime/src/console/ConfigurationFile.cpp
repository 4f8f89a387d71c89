// Running a configuration file. Until the virtual file system is available
// to the runtime, files are read from the local disk by ReadConfigurationFile
// alone; that function is the one place to switch to vfs::OpenRead.

#include "console/Console.h"
#include "console/ConsoleContext.h"

#include <fstream>
#include <optional>
#include <sstream>

namespace console
{
namespace
{
std::optional<std::string> ReadConfigurationFile(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	if (!file)
	{
		return std::nullopt;
	}
	std::ostringstream text;
	text << file.rdbuf();
	if (file.bad())
	{
		return std::nullopt;
	}
	return text.str();
}
}

bool ExecuteConfigurationFile(Context* context, const std::string& path)
{
	auto text = ReadConfigurationFile(path);
	if (!text)
	{
		return false;
	}
	context->AddToBuffer(*text + "\n");
	context->ExecuteBuffer();
	return true;
}
}
