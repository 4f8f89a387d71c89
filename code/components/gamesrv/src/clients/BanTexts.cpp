/*
 * Reads the length of a ban as typed and puts bans into words for the operator and the player.
 * ReadBanDuration sorts a word into one of four kinds and turns a good length into seconds;
 * DescribeBan and BanRefusalText build their text from a Ban and share FormatBanTime for its end.
 */
#include "clients/BanTexts.h"

#include "console/IgnoreCase.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace ky
{
namespace
{
// Each year is counted as 366 days, so 36600d is taken and 36601d refused.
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

const char* const kBanDurationForms = "a length is a whole number above 0 and one of s, m, h, d or w (30s, 10m, "
                                      "12h, 7d, 2w), at most 100 years; \"permanent\" bans for good";

BanDurationWord ReadBanDuration(std::string_view word)
{
	BanDurationWord read;
	if (EqualsIgnoreCase(word, "permanent"))
	{
		read.kind = BanDurationWord::Kind::Permanent;
		return read;
	}
	auto digit = [](char ch) { return ch >= '0' && ch <= '9'; };
	// A sign or point counts only with a digit after it: "-1d" is numeric, while "-" or "..." can
	// start a reason.
	bool numeric = !word.empty() && (digit(word[0]) || (word.size() > 1 && std::string_view("+-.").find(word[0]) !=
	                                                                           std::string_view::npos &&
	                                                     digit(word[1])));
	if (!numeric)
	{
		return read;
	}
	// Mistyped stands until the last branch below finds the word to be a length.
	read.kind = BanDurationWord::Kind::Mistyped;
	size_t digits = std::find_if_not(word.begin(), word.end(), digit) - word.begin();
	const Unit* unit = nullptr;
	// Exactly one letter must follow the digits: "7" and "1.5h" find no unit here.
	if (digits > 0 && digits + 1 == word.size())
	{
		for (const Unit& candidate : kUnits)
		{
			unit = candidate.letter == word.back() ? &candidate : unit;
		}
	}
	if (!unit)
	{
		read.problem = fmt::format("{} is not a length of time", word);
		return read;
	}
	int64_t count = 0;
	for (size_t i = 0; i < digits; ++i)
	{
		count = count * 10 + (word[i] - '0');
		// Stopping just past the limit keeps count far from overflow, whatever the number of
		// digits.
		if (count > kMostSeconds)
		{
			break;
		}
	}
	// The limit is divided rather than count multiplied: 3162240000 / 604800 is 5228 in whole
	// numbers, so 5228w passes and 5229w does not.
	if (count == 0)
	{
		read.problem = fmt::format("{} is no time at all", word);
	}
	else if (count > kMostSeconds / unit->seconds)
	{
		read.problem = fmt::format("{} is longer than 100 years", word);
	}
	else
	{
		read.kind = BanDurationWord::Kind::Length;
		read.seconds = count * unit->seconds;
	}
	return read;
}

std::string FormatBanTime(int64_t seconds)
{
	std::time_t time = static_cast<std::time_t>(seconds);
	std::tm parts{};
	char text[32];
	// gmtime_r returns null for a year too large for tm; the plain count of seconds is given then.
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
