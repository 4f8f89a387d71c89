/*
 * Turns the text of a file request into decisions: which resource and file it names, whether the
 * client's copy is current, and which bytes to send. The functions share no state and open no
 * file; the hash or size they compare with is passed in. The endpoint parses the target first,
 * then checks If-None-Match, and reads Range only when If-Range holds.
 */
#include "files/FileRequest.h"

#include "resources/ServerResourceMounter.h"

#include <charconv>

namespace ky::files
{
namespace
{
constexpr std::string_view kPrefix = "/files/";

// A name is the bytes its escapes stand for; a broken escape or a NUL, raw
// or escaped, names no file.
std::optional<std::string> Unescape(std::string_view text)
{
	if (text.find('\0') != std::string_view::npos)
	{
		return std::nullopt;
	}
	return DecodePercentEscapes(text, BrokenEscape::Refuse);
}

std::string_view Trim(std::string_view text)
{
	while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
	{
		text.remove_prefix(1);
	}
	while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
	{
		text.remove_suffix(1);
	}
	return text;
}

// The whole text must be decimal digits that fit 64 bits. from_chars takes no sign for an unsigned
// value and stops at the first other character, so "12x" fails the end test and an overflow the
// error test.
std::optional<uint64_t> Number(std::string_view text)
{
	uint64_t value = 0;
	if (text.empty())
	{
		return std::nullopt;
	}
	auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
	if (error != std::errc() || end != text.data() + text.size())
	{
		return std::nullopt;
	}
	return value;
}
}

std::optional<FileTarget> ParseFileTarget(std::string_view target)
{
	target = target.substr(0, target.find_first_of("?#"));
	if (!target.starts_with(kPrefix))
	{
		return std::nullopt;
	}
	target.remove_prefix(kPrefix.size());
	size_t slash = target.find('/');
	if (slash == std::string_view::npos || slash == 0 || slash + 1 == target.size())
	{
		return std::nullopt;
	}
	// The split comes before decoding, so an escaped slash separates nothing:
	// /files/chat/ui%2Fa.js?v=2 gives chat and ui/a.js.
	auto resource = Unescape(target.substr(0, slash));
	auto file = Unescape(target.substr(slash + 1));
	if (!resource || !file)
	{
		return std::nullopt;
	}
	return FileTarget{std::move(*resource), std::move(*file)};
}

bool MatchesEntityTag(std::string_view ifNoneMatch, std::string_view hash)
{
	while (!ifNoneMatch.empty())
	{
		size_t comma = ifNoneMatch.find(',');
		std::string_view tag = Trim(ifNoneMatch.substr(0, comma));
		ifNoneMatch = comma == std::string_view::npos ? std::string_view() : ifNoneMatch.substr(comma + 1);
		if (tag == "*")
		{
			return true;
		}
		// If-None-Match compares weakly, so W/"abc" matches the hash abc.
		if (tag.starts_with("W/"))
		{
			tag.remove_prefix(2);
		}
		if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"')
		{
			tag = tag.substr(1, tag.size() - 2);
		}
		if (!tag.empty() && tag == hash)
		{
			return true;
		}
	}
	return false;
}

// Malformed text gives Whole, as if no Range had been sent; a well-formed range that covers no
// byte gives Unsatisfiable. Of 1000 bytes, "bytes=-200" gives first 800 and length 200,
// "bytes=900-5000" gives 900 and 100, and "bytes=1000-" is unsatisfiable.
RangeAnswer ParseRange(std::string_view header, uint64_t size)
{
	header = Trim(header);
	constexpr std::string_view unit = "bytes=";
	if (!header.starts_with(unit) || header.find(',') != std::string_view::npos)
	{
		return {};
	}
	std::string_view range = Trim(header.substr(unit.size()));
	size_t dash = range.find('-');
	if (dash == std::string_view::npos)
	{
		return {};
	}
	std::string_view firstText = Trim(range.substr(0, dash));
	std::string_view lastText = Trim(range.substr(dash + 1));
	if (firstText.empty())
	{
		// The last N bytes.
		auto suffix = Number(lastText);
		if (!suffix)
		{
			return {};
		}
		if (*suffix == 0 || size == 0)
		{
			return {RangeKind::Unsatisfiable, {}};
		}
		uint64_t length = std::min(*suffix, size);
		return {RangeKind::Partial, {size - length, length}};
	}
	auto first = Number(firstText);
	if (!first)
	{
		return {};
	}
	// The 0 for an empty file only avoids wrapping below zero; the test of first against size then
	// refuses any start.
	uint64_t last = size == 0 ? 0 : size - 1;
	if (!lastText.empty())
	{
		auto given = Number(lastText);
		if (!given || *given < *first)
		{
			return {};
		}
		last = std::min(*given, last);
	}
	if (*first >= size)
	{
		return {RangeKind::Unsatisfiable, {}};
	}
	return {RangeKind::Partial, {*first, last - *first + 1}};
}

bool RangeValidatorHolds(std::string_view ifRange, std::string_view hash)
{
	ifRange = Trim(ifRange);
	if (ifRange.empty())
	{
		return true;
	}
	return ifRange.size() == hash.size() + 2 && ifRange.front() == '"' && ifRange.back() == '"' &&
	       ifRange.substr(1, hash.size()) == hash;
}
}
