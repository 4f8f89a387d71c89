// The syntax of a single command. Whitespace, quotes, brackets and comment
// marks are all ASCII, and a valid UTF-8 text never holds an ASCII byte
// inside a multi-byte sequence, so once the line is known to be valid UTF-8
// scanning its bytes splits it exactly where scanning its code points would,
// and every word is valid UTF-8 again.

#include "console/Tokenizer.h"

#include "JsonExtent.h"
#include "TokenSpans.h"

#include <utf8.h>

#include <string_view>
#include <vector>

namespace console
{
namespace
{
bool IsWhitespace(char ch)
{
	return static_cast<unsigned char>(ch) <= 0x20;
}

bool StartsComment(std::string_view rest)
{
	return rest.starts_with("//") || rest.starts_with("#") || rest.starts_with("/*");
}

// From just after the opening quote to the closing one; a backslash before
// a quote stands for the quote, every other backslash stays.
std::string ReadQuoted(std::string_view line, size_t& pos)
{
	std::string token;
	while (pos < line.size())
	{
		char ch = line[pos];
		if (ch == '\\' && pos + 1 < line.size() && line[pos + 1] == '"')
		{
			token += '"';
			pos += 2;
			continue;
		}
		++pos;
		if (ch == '"')
		{
			break;
		}
		token += ch;
	}
	return token;
}

std::string ReadPlain(std::string_view line, size_t& pos)
{
	size_t start = pos;
	while (pos < line.size() && !IsWhitespace(line[pos]) && line[pos] != '"')
	{
		++pos;
	}
	return std::string(line.substr(start, pos - start));
}
}

namespace internal
{
std::vector<TokenSpan> TokenizeWithSpans(std::string_view line)
{
	if (!utf8::is_valid(line.begin(), line.end()))
	{
		return {};
	}

	std::vector<TokenSpan> tokens;
	JsonExtents extents(line);
	size_t pos = 0;

	while (true)
	{
		while (pos < line.size() && IsWhitespace(line[pos]))
		{
			++pos;
		}
		if (pos >= line.size())
		{
			break;
		}

		std::string_view rest = line.substr(pos);
		if (pos == 0)
		{
			// A line that opens with a comment mark is a comment as a whole;
			// here even `/*` runs to the end of the line.
			if (StartsComment(rest))
			{
				break;
			}
		}
		else if (rest.starts_with("//") || rest.starts_with("#"))
		{
			break;
		}
		else if (rest.starts_with("/*"))
		{
			// Searching from the opening '/' makes "/*/" a whole comment.
			size_t close = line.find("*/", pos + 1);
			if (close == std::string_view::npos)
			{
				break;
			}
			pos = close + 2;
			continue;
		}

		const size_t begin = pos;
		char first = line[pos];
		std::string token;
		if (first == '{' || first == '[')
		{
			if (size_t length = extents.LengthAt(pos); length > 0)
			{
				token = std::string(rest.substr(0, length));
				pos += length;
			}
			else
			{
				token = ReadPlain(line, pos);
			}
		}
		else if (first == '"')
		{
			++pos;
			token = ReadQuoted(line, pos);
		}
		else
		{
			token = ReadPlain(line, pos);
		}
		tokens.push_back({std::move(token), begin, pos});
	}

	return tokens;
}
}

ProgramArguments Tokenize(const std::string& text)
{
	std::vector<std::string> words;
	for (auto& token : internal::TokenizeWithSpans(text))
	{
		words.push_back(std::move(token.text));
	}
	return ProgramArguments(std::move(words));
}
}
