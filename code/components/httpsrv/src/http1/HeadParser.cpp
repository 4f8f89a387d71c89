// A single forward pass over the head; every "need a byte" point answers
// kIncomplete when the buffer ends there. Nothing is allocated.

#include "HeadParser.h"

#include <array>
#include <cstdint>

namespace net::http1
{
namespace
{
// RFC 9110 tchar: the bytes allowed in a method and a header name.
constexpr std::array<bool, 256> MakeTokenTable()
{
	std::array<bool, 256> table{};
	for (int c = '0'; c <= '9'; ++c)
	{
		table[c] = true;
	}
	for (int c = 'a'; c <= 'z'; ++c)
	{
		table[c] = true;
		table[c - 'a' + 'A'] = true;
	}
	for (char c : std::string_view("!#$%&'*+-.^_`|~"))
	{
		table[static_cast<uint8_t>(c)] = true;
	}
	return table;
}

constexpr auto kTokenTable = MakeTokenTable();

bool IsToken(char c)
{
	return kTokenTable[static_cast<uint8_t>(c)];
}

// Control bytes end a target or a value; bytes of 0x80 and above are
// allowed in both (obs-text), as is a tab inside a value.
bool IsControl(char c)
{
	auto b = static_cast<uint8_t>(c);
	return b < 0x20 || b == 0x7f;
}

class Cursor
{
public:
	Cursor(const char* data, size_t length) : m_begin(data), m_p(data), m_end(data + length) {}

	bool AtEnd() const { return m_p == m_end; }
	char Peek() const { return *m_p; }
	void Advance() { ++m_p; }
	const char* Position() const { return m_p; }
	size_t Offset() const { return static_cast<size_t>(m_p - m_begin); }

private:
	const char* m_begin;
	const char* m_p;
	const char* m_end;
};

// Result of a step: 0 to go on, otherwise the parse's final answer.
constexpr int kContinue = 0;

// Expects a line end (CR LF or LF) at the cursor.
int ExpectLineEnd(Cursor& c)
{
	if (c.AtEnd())
	{
		return kIncomplete;
	}
	if (c.Peek() == '\r')
	{
		c.Advance();
		if (c.AtEnd())
		{
			return kIncomplete;
		}
		if (c.Peek() != '\n')
		{
			return kMalformed;
		}
	}
	else if (c.Peek() != '\n')
	{
		return kMalformed;
	}
	c.Advance();
	return kContinue;
}

int SkipSpaces(Cursor& c)
{
	while (!c.AtEnd() && c.Peek() == ' ')
	{
		c.Advance();
	}
	return c.AtEnd() ? kIncomplete : kContinue;
}

int ParseRequestLine(Cursor& c, RequestHead& head)
{
	// method SP+ target SP+ HTTP/1.d line-end
	const char* start = c.Position();
	while (!c.AtEnd() && IsToken(c.Peek()))
	{
		c.Advance();
	}
	if (c.AtEnd())
	{
		return kIncomplete;
	}
	if (c.Position() == start || c.Peek() != ' ')
	{
		return kMalformed;
	}
	head.method = {start, static_cast<size_t>(c.Position() - start)};

	if (int r = SkipSpaces(c); r != kContinue)
	{
		return r;
	}
	start = c.Position();
	while (!c.AtEnd() && !IsControl(c.Peek()) && c.Peek() != ' ')
	{
		c.Advance();
	}
	if (c.AtEnd())
	{
		return kIncomplete;
	}
	if (c.Position() == start || c.Peek() != ' ')
	{
		return kMalformed;
	}
	head.path = {start, static_cast<size_t>(c.Position() - start)};

	if (int r = SkipSpaces(c); r != kContinue)
	{
		return r;
	}
	for (char expected : std::string_view("HTTP/1."))
	{
		if (c.AtEnd())
		{
			return kIncomplete;
		}
		if (c.Peek() != expected)
		{
			return kMalformed;
		}
		c.Advance();
	}
	if (c.AtEnd())
	{
		return kIncomplete;
	}
	if (c.Peek() < '0' || c.Peek() > '9')
	{
		return kMalformed;
	}
	head.minorVersion = c.Peek() - '0';
	c.Advance();
	return ExpectLineEnd(c);
}

// Reads a value up to its line end; trailing blanks are not part of it.
int ParseValue(Cursor& c, std::string_view& value)
{
	while (!c.AtEnd() && (c.Peek() == ' ' || c.Peek() == '\t'))
	{
		c.Advance();
	}
	const char* start = c.Position();
	while (!c.AtEnd() && (!IsControl(c.Peek()) || c.Peek() == '\t'))
	{
		c.Advance();
	}
	if (c.AtEnd())
	{
		return kIncomplete;
	}
	const char* stop = c.Position();
	while (stop > start && (stop[-1] == ' ' || stop[-1] == '\t'))
	{
		--stop;
	}
	value = {start, static_cast<size_t>(stop - start)};
	return ExpectLineEnd(c);
}

int ParseHeaders(Cursor& c, RequestHead& head, std::span<HeaderField> headers)
{
	head.headerCount = 0;
	for (;;)
	{
		if (c.AtEnd())
		{
			return kIncomplete;
		}
		if (c.Peek() == '\r' || c.Peek() == '\n')
		{
			return ExpectLineEnd(c);
		}
		if (head.headerCount == headers.size())
		{
			return kTooManyHeaders;
		}
		HeaderField& field = headers[head.headerCount];
		if (c.Peek() == ' ' || c.Peek() == '\t')
		{
			// A folded line continues the previous header; there must be one.
			if (head.headerCount == 0)
			{
				return kMalformed;
			}
			field.name = {};
		}
		else
		{
			const char* start = c.Position();
			while (!c.AtEnd() && IsToken(c.Peek()))
			{
				c.Advance();
			}
			if (c.AtEnd())
			{
				return kIncomplete;
			}
			// No blank may stand between a name and its colon.
			if (c.Position() == start || c.Peek() != ':')
			{
				return kMalformed;
			}
			field.name = {start, static_cast<size_t>(c.Position() - start)};
			c.Advance();
		}
		if (int r = ParseValue(c, field.value); r != kContinue)
		{
			return r;
		}
		++head.headerCount;
	}
}

// Whether two line ends in a row occur in data[from, length). Bare CRs are
// skipped, so the test may say yes for a head that then fails to parse,
// but never says no for a complete head.
bool HasHeadEnd(const char* data, size_t length, size_t from)
{
	int lineEnds = 0;
	for (size_t i = from; i < length; ++i)
	{
		char ch = data[i];
		if (ch == '\n')
		{
			if (++lineEnds == 2)
			{
				return true;
			}
		}
		else if (ch != '\r')
		{
			lineEnds = 0;
		}
	}
	return false;
}
}

int ParseRequestHead(const char* data, size_t length, size_t previousLength, RequestHead& head,
                     std::span<HeaderField> headers)
{
	head = {};

	// The last three bytes of the earlier attempt may begin the terminator.
	if (previousLength != 0 && previousLength <= length &&
	    !HasHeadEnd(data, length, previousLength < 3 ? 0 : previousLength - 3))
	{
		return kIncomplete;
	}

	Cursor c(data, length);
	if (c.AtEnd())
	{
		return kIncomplete;
	}
	if (c.Peek() == '\r' || c.Peek() == '\n')
	{
		if (int r = ExpectLineEnd(c); r != kContinue)
		{
			return r;
		}
	}
	if (int r = ParseRequestLine(c, head); r != kContinue)
	{
		return r;
	}
	if (int r = ParseHeaders(c, head, headers); r != kContinue)
	{
		return r;
	}
	return static_cast<int>(c.Offset());
}
}
