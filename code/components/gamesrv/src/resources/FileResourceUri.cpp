// "file" URIs of resource folders: file://<absolute path>#<name>, with every
// byte outside the unreserved set (and "/" in the path) percent-encoded, so
// that any folder name survives the manager's URI parsing.

#include "resources/ServerResourceMounter.h"

#include "HexDigit.h"

namespace ky
{
namespace
{
constexpr std::string_view kPrefix = "file://";

bool IsUnreserved(unsigned char ch)
{
	// Compared as ASCII ranges, so the result doesn't depend on the locale and each byte of a
	// UTF-8 name counts as reserved.
	return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' ||
	       ch == '_' || ch == '~';
}

void Encode(std::string_view text, bool keepSlash, std::string& out)
{
	constexpr char kHex[] = "0123456789ABCDEF";
	// Read as unsigned: a negative char would make ch >> 4 a negative index into kHex. Byte 0xE9
	// becomes "%E9".
	for (unsigned char ch : text)
	{
		if (IsUnreserved(ch) || (keepSlash && ch == '/'))
		{
			out += static_cast<char>(ch);
		}
		else
		{
			out += '%';
			out += kHex[ch >> 4];
			out += kHex[ch & 0xF];
		}
	}
}

}

std::optional<std::string> DecodePercentEscapes(std::string_view text, BrokenEscape brokenEscape)
{
	std::string out;
	out.reserve(text.size());
	for (size_t i = 0; i < text.size(); ++i)
	{
		if (text[i] != '%')
		{
			out += text[i];
			continue;
		}
		// Both digits must lie inside the text, so a "%" or "%4" at the end counts as broken.
		std::optional<uint8_t> high = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : std::nullopt;
		std::optional<uint8_t> low = i + 2 < text.size() ? HexDigitValue(text[i + 2]) : std::nullopt;
		if (!high || !low)
		{
			if (brokenEscape == BrokenEscape::Refuse)
			{
				return std::nullopt;
			}
			// Only the percent sign is kept; the characters after it go through the loop as usual,
			// so "%zz" stays "%zz" and "%%41" gives "%A".
			out += '%';
			continue;
		}
		// No path may hold a NUL.
		if (*high == 0 && *low == 0)
		{
			return std::nullopt;
		}
		out += static_cast<char>(*high << 4 | *low);
		i += 2;
	}
	return out;
}

std::string MakeFileResourceUri(const std::string& path, const std::string& name)
{
	std::string uri(kPrefix);
	Encode(path, true, uri);
	uri += '#';
	Encode(name, false, uri);
	return uri;
}

std::optional<FileResourceLocation> ParseFileResourceUri(const std::string& uri)
{
	if (!std::string_view(uri).starts_with(kPrefix))
	{
		return std::nullopt;
	}
	std::string_view rest = std::string_view(uri).substr(kPrefix.size());
	// Split before decoding, so that an escaped "%23" in the path isn't taken for the separator.
	size_t hash = rest.find('#');

	std::optional<std::string> path = DecodePercentEscapes(rest.substr(0, hash), BrokenEscape::Refuse);
	std::optional<std::string> name = hash == std::string_view::npos ? std::string() : DecodePercentEscapes(rest.substr(hash + 1), BrokenEscape::Refuse);
	if (!path || !name || !path->starts_with('/'))
	{
		return std::nullopt;
	}

	// Without this "/srv/cars/" would yield an empty name below. A lone "/" stays, and without a
	// name of its own it is refused.
	while (path->size() > 1 && path->ends_with('/'))
	{
		path->pop_back();
	}
	if (name->empty())
	{
		*name = path->substr(path->rfind('/') + 1);
	}
	if (name->empty())
	{
		return std::nullopt;
	}
	return FileResourceLocation{std::move(*path), std::move(*name)};
}
}
