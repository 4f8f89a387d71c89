#include "VFSPath.h"

#include <vector>

namespace vfs
{
std::optional<std::string> NormalisePath(std::string_view path)
{
	std::vector<std::string_view> parts;
	size_t start = 0;
	while (start <= path.size())
	{
		size_t end = path.find('/', start);
		if (end == std::string_view::npos)
		{
			end = path.size();
		}
		std::string_view part = path.substr(start, end - start);
		if (part == "..")
		{
			if (parts.empty())
			{
				return std::nullopt;
			}
			parts.pop_back();
		}
		else if (!part.empty() && part != ".")
		{
			parts.push_back(part);
		}
		start = end + 1;
	}

	std::string result;
	result.reserve(path.size());
	if (!path.empty() && path.front() == '/')
	{
		result += '/';
	}
	for (size_t i = 0; i < parts.size(); ++i)
	{
		if (i > 0)
		{
			result += '/';
		}
		result += parts[i];
	}
	if (!parts.empty() && path.back() == '/')
	{
		result += '/';
	}
	return result;
}
}
