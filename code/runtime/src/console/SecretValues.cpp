#include "console/SecretValues.h"

#include "CommandBuffer.h"
#include "SavedSettingLine.h"
#include "TokenSpans.h"

#include "console/IgnoreCase.h"
#include "console/SecretSettings.h"

#include <algorithm>
#include <array>
#include <optional>

namespace console
{
namespace
{
using internal::TokenSpan;
using IsSecretName = bool (*)(std::string_view);

constexpr std::array<std::string_view, 4> kSetCommands = {"set", "seta", "sets", "setr"};

// How deep values that give values are followed: a text that deep is
// quoted inside JSON inside quotes, which nobody writes but to get past.
constexpr int kDeepestValue = 8;

bool IsSetCommand(std::string_view word)
{
	return std::ranges::any_of(kSetCommands, [word](std::string_view command) { return EqualsIgnoreCase(word, command); });
}

// One command that gives a setting a value: the setting's name, the index
// of the value's first word, and the values as the console would read them
// (each word from the first on, or the pair's value).
struct Setting
{
	std::string name;
	size_t value;
	std::vector<std::string> values;
};

// Inside a value, a text that reads as a bare `NAME VALUE` sets a setting
// only when its first word could be a setting's name: ASCII, with a '_' or
// a camel case hump, as the server's and resources' names are. A value such
// as a server's name "Secrets test" is no command that sets a secret.
bool LooksLikeASettingName(std::string_view word)
{
	bool joined = false;
	for (size_t i = 0; i < word.size(); ++i)
	{
		const char c = word[i];
		const bool lower = c >= 'a' && c <= 'z';
		const bool upper = c >= 'A' && c <= 'Z';
		if (!lower && !upper && !(c >= '0' && c <= '9') && c != '_' && c != '.')
		{
			return false;
		}
		joined = joined || c == '_' || (upper && i > 0 && word[i - 1] >= 'a' && word[i - 1] <= 'z');
	}
	return joined;
}

std::optional<Setting> SettingOf(const std::vector<TokenSpan>& words, bool insideValue)
{
	if (words.size() < 2)
	{
		return std::nullopt;
	}
	const std::string& command = words[0].text;
	auto wordsFrom = [&words](size_t first) {
		std::vector<std::string> values;
		for (size_t i = first; i < words.size(); ++i)
		{
			values.push_back(words[i].text);
		}
		return values;
	};
	if ((IsSetCommand(command) || EqualsIgnoreCase(command, "toggle")) && words.size() >= 3)
	{
		return Setting{words[1].text, 2, wordsFrom(2)};
	}
	if (EqualsIgnoreCase(command, "seta") && words.size() == 2)
	{
		auto pair = internal::ParseSavedSettingPair(words[1].text);
		if (!pair)
		{
			return std::nullopt;
		}
		return Setting{pair->first, 1, {pair->second}};
	}
	if (insideValue && !LooksLikeASettingName(command))
	{
		return std::nullopt;
	}
	return Setting{command, 1, wordsFrom(1)};
}

// Calls `visit(words, offset)` for each command of the text, `offset` where
// the command begins in it.
template<typename Visit>
void ForEachCommand(std::string_view text, Visit&& visit)
{
	size_t base = 0;
	// The cutting stops after each `wait`; what follows is cut again.
	while (base < text.size())
	{
		internal::CutCommands cut = internal::CutBufferCommands(text.substr(base));
		for (const internal::CutCommand& command : cut.commands)
		{
			visit(internal::TokenizeWithSpans(command.text), base + command.offset);
		}
		if (cut.consumed == 0)
		{
			break;
		}
		base += cut.consumed;
	}
}

bool GivesAValue(std::string_view text, IsSecretName isSecret, int depth);

bool IsSecretValue(const Setting& setting, IsSecretName isSecret, int depth)
{
	return isSecret(setting.name) ||
	       (depth > 0 && std::ranges::any_of(setting.values, [isSecret, depth](const std::string& value) {
		        return GivesAValue(value, isSecret, depth - 1);
	        }));
}

bool GivesAValue(std::string_view text, IsSecretName isSecret, int depth)
{
	bool gives = false;
	ForEachCommand(text, [&](const std::vector<TokenSpan>& words, size_t) {
		if (!gives)
		{
			auto setting = SettingOf(words, true);
			gives = setting && IsSecretValue(*setting, isSecret, depth);
		}
	});
	return gives;
}
}

std::vector<SettingValue> FindSettingValues(std::string_view text)
{
	std::vector<SettingValue> found;
	ForEachCommand(text, [&found](const std::vector<TokenSpan>& words, size_t offset) {
		auto setting = SettingOf(words, false);
		if (!setting)
		{
			return;
		}
		const size_t start = offset + words[setting->value].begin;
		const size_t end = offset + words.back().end;
		bool secret = IsSecretValue(*setting, &IsSecretSetting, kDeepestValue);
		found.push_back({std::move(setting->name), start, end - start, secret});
	});
	return found;
}

std::vector<SettingValue> FindSecretValues(std::string_view text)
{
	std::vector<SettingValue> found = FindSettingValues(text);
	std::erase_if(found, [](const SettingValue& value) { return !value.secret; });
	return found;
}

std::string HideSecretValues(std::string_view text, std::string_view shown)
{
	std::string hidden;
	size_t copied = 0;
	for (const SettingValue& value : FindSecretValues(text))
	{
		hidden.append(text.substr(copied, value.offset - copied));
		hidden.append(shown);
		copied = value.offset + value.length;
	}
	hidden.append(text.substr(copied));
	return hidden;
}

bool GivesASecretAValue(std::string_view text)
{
	return GivesAValue(text, &IsSecretSetting, kDeepestValue);
}

bool GivesAServerSecretAValue(std::string_view text)
{
	return GivesAValue(text, &IsServerSecret, kDeepestValue);
}
}
