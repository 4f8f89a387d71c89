#include "console/SecretValues.h"

#include "CommandBuffer.h"
#include "SavedSettingLine.h"
#include "TokenSpans.h"

#include "console/IgnoreCase.h"
#include "console/SecretSettings.h"

#include <array>
#include <optional>

namespace console
{
namespace
{
using internal::TokenSpan;

constexpr std::array<std::string_view, 4> kSetCommands = {"set", "seta", "sets", "setr"};

bool IsSetCommand(std::string_view word)
{
	for (std::string_view command : kSetCommands)
	{
		if (EqualsIgnoreCase(word, command))
		{
			return true;
		}
	}
	return false;
}

// The value of one command, when it sets a secret: the name's index and the
// index of the value's first word.
struct Setting
{
	size_t name;
	size_t value;
};

std::optional<Setting> SecretSettingOf(const std::vector<TokenSpan>& words)
{
	if (words.size() < 2)
	{
		return std::nullopt;
	}
	const std::string& command = words[0].text;
	if (IsSetCommand(command) && words.size() >= 3 && IsSecretSetting(words[1].text))
	{
		return Setting{1, 2};
	}
	if (EqualsIgnoreCase(command, "seta") && words.size() == 2)
	{
		auto pair = internal::ParseSavedSettingPair(words[1].text);
		if (pair && IsSecretSetting(pair->first))
		{
			return Setting{1, 1};
		}
		return std::nullopt;
	}
	if (EqualsIgnoreCase(command, "toggle") && words.size() >= 3 && IsSecretSetting(words[1].text))
	{
		return Setting{1, 2};
	}
	if (IsSecretSetting(command))
	{
		return Setting{0, 1};
	}
	return std::nullopt;
}
}

std::vector<SecretValue> FindSecretValues(std::string_view text)
{
	std::vector<SecretValue> found;
	size_t base = 0;
	// The cutting stops after each `wait`; what follows is cut again.
	while (base < text.size())
	{
		internal::CutCommands cut = internal::CutBufferCommands(text.substr(base));
		for (const internal::CutCommand& command : cut.commands)
		{
			std::vector<TokenSpan> words = internal::TokenizeWithSpans(command.text);
			auto setting = SecretSettingOf(words);
			if (!setting)
			{
				continue;
			}
			const size_t start = base + command.offset + words[setting->value].begin;
			const size_t end = base + command.offset + words.back().end;
			std::string name = words[setting->name].text;
			if (setting->name == setting->value)
			{
				name = internal::ParseSavedSettingPair(name)->first;
			}
			found.push_back({std::move(name), start, end - start});
		}
		if (cut.consumed == 0)
		{
			break;
		}
		base += cut.consumed;
	}
	return found;
}

std::string HideSecretValues(std::string_view text, std::string_view shown)
{
	std::string hidden;
	size_t copied = 0;
	for (const SecretValue& value : FindSecretValues(text))
	{
		hidden.append(text.substr(copied, value.offset - copied));
		hidden.append(shown);
		copied = value.offset + value.length;
	}
	hidden.append(text.substr(copied));
	return hidden;
}
}
