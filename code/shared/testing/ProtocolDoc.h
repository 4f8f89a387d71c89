#pragma once

// The worked examples and the message index of docs/protocol.md, read as
// tests/support/wire_examples.py reads them (its opening comment says the
// format), for the unit tests that hand the doc's client examples to the
// server's own parsers and check the server's tables against the index.
// A doc these readers cannot take throws, and fails the test that asked.

#include <cstdint>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace protocol_doc
{
namespace detail
{
inline std::vector<std::string> Lines(const std::string& path)
{
	std::ifstream file(path);
	if (!file)
	{
		throw std::runtime_error("cannot read " + path);
	}
	std::vector<std::string> lines;
	for (std::string line; std::getline(file, line);)
	{
		lines.push_back(line);
	}
	return lines;
}

inline std::string Trimmed(const std::string& text)
{
	const size_t first = text.find_first_not_of(" \t\r");
	if (first == std::string::npos)
	{
		return {};
	}
	return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// The words of a line up to its comment.
inline std::vector<std::string> Words(const std::string& line)
{
	std::istringstream words(line.substr(0, line.find('#')));
	std::vector<std::string> out;
	for (std::string word; words >> word;)
	{
		out.push_back(word);
	}
	return out;
}

inline uint8_t HexByte(const std::string& token, const std::string& tag)
{
	if (token.size() != 2 || token.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
	{
		throw std::runtime_error("the example " + tag + " has " + token + " where a byte is");
	}
	return uint8_t(std::stoul(token, nullptr, 16));
}

class BitWriter
{
public:
	void Put(unsigned width, uint64_t value)
	{
		for (unsigned i = width; i-- > 0;)
		{
			if (m_bits % 8 == 0)
			{
				m_bytes.push_back(0);
			}
			if ((value >> i) & 1)
			{
				m_bytes.back() |= uint8_t(0x80 >> (m_bits % 8));
			}
			++m_bits;
		}
	}

	const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
	std::vector<uint8_t> m_bytes;
	uint64_t m_bits = 0;
};

// The lines of the block of that kind whose first line is the tag; empty
// when there is none.
inline std::vector<std::string> Block(const std::vector<std::string>& lines, const std::string& kind,
                                      const std::string& tag)
{
	for (size_t i = 0; i + 1 < lines.size(); ++i)
	{
		if (Trimmed(lines[i]) != "```" + kind || Trimmed(lines[i + 1]) != tag)
		{
			continue;
		}
		std::vector<std::string> body;
		for (size_t j = i + 2; j < lines.size() && Trimmed(lines[j]) != "```"; ++j)
		{
			body.push_back(lines[j]);
		}
		return body;
	}
	return {};
}
}

// What a client sends for the example of the tag: its wire bytes and, when
// a bits block of the same tag spells out the rest, those fields packed
// most significant bit first and padded with zeros. Throws when the doc
// has no such example or a part of it varies.
inline std::vector<uint8_t> ClientExample(const std::string& path, const std::string& tag)
{
	using namespace detail;
	const std::vector<std::string> lines = Lines(path);
	const std::vector<std::string> wire = Block(lines, "wire", tag);
	if (wire.empty())
	{
		throw std::runtime_error("the doc has no wire example " + tag);
	}
	std::vector<uint8_t> bytes;
	bool open = false;
	for (const std::string& line : wire)
	{
		for (const std::string& token : Words(line))
		{
			if (token == "**")
			{
				open = true;
				continue;
			}
			bytes.push_back(HexByte(token, tag));
		}
	}
	if (!open)
	{
		return bytes;
	}
	BitWriter bits;
	for (const std::string& line : Block(lines, "bits", tag))
	{
		const std::vector<std::string> words = Words(line);
		if (words.empty())
		{
			continue;
		}
		if (words[0] == "bytes")
		{
			for (size_t i = 1; i < words.size(); ++i)
			{
				bits.Put(8, HexByte(words[i], tag));
			}
			continue;
		}
		if (words.size() != 2 || words[1] == "?")
		{
			throw std::runtime_error("the bits of " + tag + " have a line that is no field to send: " + line);
		}
		bits.Put(unsigned(std::stoul(words[0])), std::stoull(words[1], nullptr, 0));
	}
	bytes.insert(bytes.end(), bits.Bytes().begin(), bits.Bytes().end());
	return bytes;
}

// The names in the first column of the index under "Messages at a glance".
inline std::set<std::string> IndexedNames(const std::string& path)
{
	std::set<std::string> names;
	bool inside = false;
	for (const std::string& raw : detail::Lines(path))
	{
		const std::string line = detail::Trimmed(raw);
		if (line.rfind("## ", 0) == 0)
		{
			inside = line == "## Messages at a glance";
			continue;
		}
		if (inside && line.rfind("| `", 0) == 0)
		{
			names.insert(line.substr(3, line.find('`', 3) - 3));
		}
	}
	if (names.empty())
	{
		throw std::runtime_error(path + " has no message index");
	}
	return names;
}

// Every name in backticks in the first cell of the rows of the table whose
// header row begins with the header.
inline std::vector<std::string> FirstColumnNames(const std::string& path, const std::string& header)
{
	const std::vector<std::string> lines = detail::Lines(path);
	std::vector<std::string> names;
	for (size_t i = 0; i < lines.size(); ++i)
	{
		if (detail::Trimmed(lines[i]).rfind(header, 0) != 0)
		{
			continue;
		}
		// After the header and its separator, the rows up to the first line
		// that is none.
		for (size_t row = i + 2; row < lines.size() && detail::Trimmed(lines[row]).rfind('|', 0) == 0; ++row)
		{
			const std::string line = detail::Trimmed(lines[row]);
			const std::string cell = line.substr(1, line.find('|', 1) - 1);
			for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1))
			{
				const size_t close = cell.find('`', open + 1);
				if (close == std::string::npos)
				{
					break;
				}
				names.push_back(cell.substr(open + 1, close - open - 1));
				open = close;
			}
		}
		return names;
	}
	throw std::runtime_error(path + " has no table headed " + header);
}
}
