#include "SavedSettingLine.h"

#include <nlohmann/json.hpp>

namespace console::internal
{
namespace
{
bool ReadsBackQuoted(const std::string& text)
{
	return text.find_first_of("\"\r\n") == std::string::npos && !text.ends_with('\\');
}
}

std::string FormatSavedSettingLine(const std::string& name, const std::string& value)
{
	if (ReadsBackQuoted(name) && ReadsBackQuoted(value))
	{
		return "seta \"" + name + "\" \"" + value + "\"";
	}

	// ASCII output keeps the array recognisable whatever the text holds;
	// bytes that are not UTF-8 become replacement characters.
	nlohmann::json pair = nlohmann::json::array({name, value});
	return "seta " + pair.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::optional<std::pair<std::string, std::string>> ParseSavedSettingPair(const std::string& argument)
{
	nlohmann::json pair = nlohmann::json::parse(argument, nullptr, /*allow_exceptions=*/false);
	if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string())
	{
		return std::nullopt;
	}
	return std::pair{pair[0].get<std::string>(), pair[1].get<std::string>()};
}
}
