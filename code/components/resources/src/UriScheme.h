#pragma once

#include <expected>
#include <string>

namespace ky
{
// The scheme of an absolute URI, normalised to lower case, without its
// colon; or the URL parser's message when the text is no absolute URI.
std::expected<std::string, std::string> ParseUriScheme(const std::string& uri);
}
