#include "ConfigurationFile.h"

#include "VFSManager.h"

namespace ky
{
std::optional<std::string> ReadConfigurationFile(const std::string& fileName)
{
	auto stream = vfs::OpenRead(fileName);
	if (!stream)
	{
		return std::nullopt;
	}
	auto bytes = stream->ReadToEnd();
	std::string text(bytes.begin(), bytes.end());
	// Editors on some systems start a UTF-8 file with a byte-order mark;
	// left in, it would glue itself to the first command's name.
	if (text.starts_with("\xEF\xBB\xBF"))
	{
		text.erase(0, 3);
	}
	text += '\n';
	return text;
}
}
