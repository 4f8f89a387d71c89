#include "clients/BanTexts.h"

#include <fmt/format.h>

#include <ctime>

namespace ky
{
namespace
{
constexpr int64_t kMostSeconds = int64_t(100) * 366 * 24 * 3600;

struct Unit
{
	char letter;
	int64_t seconds;
};

constexpr Unit kUnits[] = {{'s', 1}, {'m', 60}, {'h', 3600}, {'d', 86400}, {'w', 604800}};

// The reason as a sentence: its own full stop, or one added.
std::string Sentence(const std::string& reason)
{
	bool ended = !reason.empty() && (reason.back() == '.' || reason.back() == '!' || reason.back() == '?');
	return ended ? reason : reason + ".";
}

std::string Identifiers(const Ban& ban)
{
	std::string text;
	for (const std::string& identifier : ban.identifiers)
	{
		text += (text.empty() ? "" : " ") + identifier;
	}
	return text;
}
}

std::optional<int64_t> ParseBanDuration(const std::string& text)
{
	if (text.size() < 2 || text.size() > 12)
	{
		return std::nullopt;
	}
	int64_t count = 0;
	for (size_t i = 0; i + 1 < text.size(); ++i)
	{
		if (text[i] < '0' || text[i] > '9')
		{
			return std::nullopt;
		}
		count = count * 10 + (text[i] - '0');
	}
	for (const Unit& unit : kUnits)
	{
		if (text.back() == unit.letter)
		{
			if (count == 0 || count > kMostSeconds / unit.seconds)
			{
				return std::nullopt;
			}
			return count * unit.seconds;
		}
	}
	return std::nullopt;
}

std::string FormatBanTime(int64_t seconds)
{
	std::time_t time = static_cast<std::time_t>(seconds);
	std::tm parts{};
	char text[32];
	if (!gmtime_r(&time, &parts) || std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S UTC", &parts) == 0)
	{
		return fmt::format("{} seconds after 1970 (UTC)", seconds);
	}
	return text;
}

std::string DescribeBan(const Ban& ban)
{
	std::string who = ban.name.empty() ? "" : ban.name + " ";
	std::string end = ban.until ? "until " + FormatBanTime(*ban.until) : std::string("permanent");
	return fmt::format("#{} {}({}), {}: {}", ban.id, who, Identifiers(ban), end, ban.reason);
}

std::string BanRefusalText(const Ban& ban)
{
	std::string end = ban.until ? "The ban ends at " + FormatBanTime(*ban.until) + "." : std::string("The ban does not end.");
	return fmt::format("You are banned from this server: {} {}", Sentence(ban.reason), end);
}
}
