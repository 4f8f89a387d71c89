#include "CommandLine.h"

#include "console/IgnoreCase.h"
#include "console/SecretSettings.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

namespace conbridge
{
namespace
{
constexpr std::string_view kMask = "********";

// The server's secrets, and on the command line any name that holds "key"
// too (an API key's): what the console's peers are shown is masked more
// widely than what the console prints.
bool LooksSecret(std::string_view name)
{
	if (console::IsSecretSetting(name))
	{
		return true;
	}
	std::string lower(name);
	std::ranges::transform(lower, lower.begin(), [](char c) { return static_cast<char>(ToLowerAscii(c)); });
	return lower.contains("key");
}

std::vector<std::string_view> SplitOnBlanks(std::string_view text)
{
	std::vector<std::string_view> words;
	size_t start = 0;
	while (start <= text.size())
	{
		size_t end = text.find(' ', start);
		if (end == std::string_view::npos)
		{
			end = text.size();
		}
		words.push_back(text.substr(start, end - start));
		start = end + 1;
	}
	return words;
}
}

std::string ReadProcessCommandLine()
{
	std::ifstream file("/proc/self/cmdline", std::ios::binary);
	std::string raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	while (!raw.empty() && raw.back() == '\0')
	{
		raw.pop_back();
	}
	std::ranges::replace(raw, '\0', ' ');
	return raw;
}

std::string MaskCommandLineSecrets(std::string_view commandLine)
{
	std::vector<std::string_view> words = SplitOnBlanks(commandLine);
	std::string masked;
	masked.reserve(commandLine.size());
	for (size_t i = 0; i < words.size(); ++i)
	{
		if (i > 0)
		{
			masked += ' ';
		}
		const bool isSecretValue = i >= 2 && EqualsIgnoreCase(words[i - 2], "+set") && LooksSecret(words[i - 1]);
		masked += isSecretValue ? kMask : words[i];
	}
	return masked;
}
}
