/*
 * Loads a configuration file as text without its byte order mark; an empty file still yields "\n",
 * not nullopt.
 */
#include "ConfigurationFile.h"

#include "ByteOrderMark.h"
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
	StripByteOrderMark(text);
	text += '\n';
	return text;
}
}
