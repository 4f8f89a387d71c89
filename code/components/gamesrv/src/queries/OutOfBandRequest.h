#pragma once

// The shape of a connectionless request: four 0xFF bytes, a command word,
// one blank or line feed, the arguments.

#include <optional>
#include <string_view>

namespace ky
{
inline constexpr std::string_view kOutOfBandPrefix = "\xFF\xFF\xFF\xFF";

struct OutOfBandRequest
{
	// Empty when the datagram is consumed with nothing to do (the prefix
	// alone, or a separator first).
	std::string_view word;
	std::string_view args;
};

// Nothing when the datagram does not start with the prefix.
constexpr std::optional<OutOfBandRequest> ParseOutOfBand(std::string_view bytes)
{
	if (!bytes.starts_with(kOutOfBandPrefix))
	{
		return std::nullopt;
	}
	std::string_view text = bytes.substr(kOutOfBandPrefix.size());
	size_t separator = text.find_first_of(" \n");
	if (text.empty() || separator == 0)
	{
		return OutOfBandRequest{};
	}
	if (separator == std::string_view::npos)
	{
		return OutOfBandRequest{text, {}};
	}
	return OutOfBandRequest{text.substr(0, separator), text.substr(separator + 1)};
}

// The challenge of getinfo: its arguments up to the first blank or line feed.
constexpr std::string_view FirstWord(std::string_view text)
{
	return text.substr(0, text.find_first_of(" \n"));
}

struct RconRequest
{
	std::string_view password;
	// From the separator on.
	std::string_view command;
};

// Nothing for a request without a password or without a command.
constexpr std::optional<RconRequest> ParseRcon(std::string_view args)
{
	size_t separator = args.find_first_of(" \n");
	if (separator == std::string_view::npos || separator == 0 || separator + 1 >= args.size())
	{
		return std::nullopt;
	}
	return RconRequest{args.substr(0, separator), args.substr(separator)};
}
}
