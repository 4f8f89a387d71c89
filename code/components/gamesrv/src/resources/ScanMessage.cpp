// The texts of the scan messages, one row per identifier. A message that
// lacks the arguments its text needs shows them as empty.

#include "resources/ServerResourceList.h"

#include <fmt/printf.h>

#include <array>
#include <string_view>

namespace ky::resources
{
namespace
{
enum class Subject
{
	// The resource name, then the arguments.
	Resource,
	// The arguments only.
	Arguments,
};

struct MessageText
{
	std::string_view identifier;
	std::string_view format;
	Subject subject;
	size_t argumentCount;
};

constexpr std::array<MessageText, 5> kTexts = {{
	{"outdated_manifest", "%s has an outdated manifest (__resource.lua instead of kymanifest.lua)", Subject::Resource, 0},
	{"duplicate_resource", "%s exists in more than one place (%s is used, the duplicate is %s)", Subject::Resource, 2},
	{"load_failed", "%s failed to load: %s", Subject::Resource, 1},
	{"no_manifest", "%s does not have a resource manifest (kymanifest.lua)", Subject::Resource, 0},
	{"category_manifest",
	 "%s is a category, but has a resource manifest (if this is meant to be a resource, don't use [] around the name)",
	 Subject::Arguments, 1},
}};
}

std::string ScanMessage::Format() const
{
	for (const MessageText& text : kTexts)
	{
		if (text.identifier != identifier)
		{
			continue;
		}

		auto argument = [this](size_t index) { return index < args.size() ? args[index] : std::string(); };
		if (text.subject == Subject::Arguments)
		{
			return fmt::sprintf(text.format, argument(0));
		}
		switch (text.argumentCount)
		{
			case 0:
				return fmt::sprintf(text.format, resource);
			case 1:
				return fmt::sprintf(text.format, resource, argument(0));
			default:
				return fmt::sprintf(text.format, resource, argument(0), argument(1));
		}
	}
	return fmt::sprintf("[%s]", identifier);
}
}
