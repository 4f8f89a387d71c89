// Path normalisation for manifest file patterns. The text is split into
// stretches at white space and at variable references ($(x), ${x}, %{x} and
// a lone %); references are copied as written and every other stretch is
// normalised on its own, so ".." never folds across a reference or a blank.
// The result is built in a string rather than a fixed buffer: it is never
// longer than the trimmed input, and any length is accepted.

#include "CleanGlobPath.h"

#include <string_view>
#include <vector>

namespace
{
bool IsSeparator(char ch)
{
	return ch == '/' || ch == '\\';
}

bool IsWhitespace(char ch)
{
	return ch == ' ' || (ch >= '\t' && ch <= '\r');
}

bool IsAsciiLetter(char ch)
{
	return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// A "." or ".." segment: the dots followed by a separator or the end.
bool IsDotSegment(std::string_view text, size_t pos, size_t dots)
{
	for (size_t i = 0; i < dots; ++i)
	{
		if (pos + i >= text.size() || text[pos + i] != '.')
		{
			return false;
		}
	}
	return pos + dots == text.size() || IsSeparator(text[pos + dots]);
}

// Normalises one stretch onto the end of out.
void CleanPathSegments(std::string_view text, std::string& out)
{
	size_t pos = 0;

	// The prefix: a drive letter, then one or two leading separators.
	if (text.size() >= 2 && IsAsciiLetter(text[0]) && text[1] == ':')
	{
		out.append(text.substr(0, 2));
		pos = 2;
	}
	if (pos < text.size() && IsSeparator(text[pos]))
	{
		out.push_back('/');
		++pos;
		if (pos < text.size() && IsSeparator(text[pos]))
		{
			out.push_back('/');
			++pos;
		}
	}
	const size_t prefixEnd = out.size();

	// Where each segment that still has its '/' behind it begins.
	std::vector<size_t> segments;

	while (pos < text.size())
	{
		while (pos < text.size() && (IsSeparator(text[pos]) || IsDotSegment(text, pos, 1)))
		{
			++pos;
		}
		if (pos >= text.size())
		{
			break;
		}

		if (IsDotSegment(text, pos, 2))
		{
			if (!segments.empty())
			{
				out.resize(segments.back());
				segments.pop_back();
			}
			else
			{
				out.append("../");
			}
			pos += 3;
			continue;
		}

		size_t start = out.size();
		while (pos < text.size() && !IsSeparator(text[pos]))
		{
			out.push_back(text[pos++]);
		}
		if (pos < text.size())
		{
			out.push_back('/');
			++pos;
			segments.push_back(start);
		}
	}

	while (out.size() > prefixEnd && out.back() == '/')
	{
		out.pop_back();
	}
}

bool StartsReference(std::string_view text, size_t pos)
{
	if (pos >= text.size())
	{
		return false;
	}
	if (text[pos] == '%')
	{
		return true;
	}
	return text[pos] == '$' && pos + 1 < text.size() && (text[pos + 1] == '(' || text[pos + 1] == '{');
}

// From an opening pair up to and including the closing character; a
// reference left open runs to the end of the text.
size_t ReferenceEnd(std::string_view text, size_t pos, char closing)
{
	size_t close = text.find(closing, pos + 2);
	return close == std::string_view::npos ? text.size() : close + 1;
}

size_t TakeReferenceRun(std::string_view text, size_t pos)
{
	while (StartsReference(text, pos))
	{
		if (text.substr(pos, 2) == "%{")
		{
			pos = ReferenceEnd(text, pos, '}');
		}
		if (pos < text.size() && text[pos] == '%')
		{
			++pos;
		}
		if (text.substr(pos, 2) == "$(")
		{
			pos = ReferenceEnd(text, pos, ')');
		}
		if (text.substr(pos, 2) == "${")
		{
			pos = ReferenceEnd(text, pos, '}');
		}
	}
	return pos;
}
}

std::string CleanGlobPath(const std::string& input)
{
	std::string_view text(input.c_str());

	size_t pos = 0;
	while (pos < text.size() && IsWhitespace(text[pos]))
	{
		++pos;
	}

	std::string out;
	out.reserve(text.size() - pos);

	while (pos < text.size())
	{
		size_t runEnd = TakeReferenceRun(text, pos);
		if (runEnd > pos)
		{
			if (pos > 0 && IsSeparator(text[pos - 1]) && !out.empty() && !IsSeparator(out.back()))
			{
				out.push_back(text[pos - 1]);
			}
			out.append(text.substr(pos, runEnd - pos));
			pos = runEnd;
		}

		size_t stretchEnd = pos;
		while (stretchEnd < text.size() && !IsWhitespace(text[stretchEnd]) && !StartsReference(text, stretchEnd))
		{
			++stretchEnd;
		}
		std::string_view stretch = text.substr(pos, stretchEnd - pos);

		if (stretch.size() >= 2 && (stretch.front() == '"' || stretch.front() == '\'') &&
		    stretch.back() == stretch.front())
		{
			out.push_back(stretch.front());
			stretch.remove_prefix(1);
		}
		CleanPathSegments(stretch, out);
		pos = stretchEnd;

		while (pos < text.size() && IsWhitespace(text[pos]))
		{
			out.push_back(text[pos++]);
		}
	}

	while (!out.empty() && IsWhitespace(out.back()))
	{
		out.pop_back();
	}
	return out;
}
