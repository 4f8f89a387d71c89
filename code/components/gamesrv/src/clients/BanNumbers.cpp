/*
 * Finds the highest ban number in a file by stepping through its bytes with a small state machine
 * rather than parsing JSON. Feed sends characters to Step, which gathers a string, goes on to the
 * digits if the string is a key that counts, and calls Count when they end. The state lives in
 * members, so a number may be split between two Feed calls. HighestBanNumberBeside runs a new scan
 * over each matching file and keeps the largest result.
 */
#include "clients/BanNumbers.h"

#include "clients/Ban.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>

namespace ky
{
void BanNumberScan::Feed(std::string_view text)
{
	for (char ch : text)
	{
		Step(ch);
	}
}

void BanNumberScan::Count()
{
	// nextId is one above the numbers given, so 8 counts as 7; 0 stays 0, as taking one away would
	// wrap.
	uint64_t held = m_nextId ? (m_value == 0 ? 0 : m_value - 1) : m_value;
	if (!m_tooBig && held <= kMostBanNumber && held > m_highest)
	{
		m_highest = held;
	}
}

void BanNumberScan::Take(char ch)
{
	// Six characters are enough for "nextId"; a seventh sets m_overlong, so that "nextIds" is not
	// taken for it.
	if (m_string.size() < 6)
	{
		m_string += ch;
	}
	else
	{
		m_overlong = true;
	}
}

void BanNumberScan::Step(char ch)
{
	// No JSON string holds a raw line break: one ends a string left open by
	// a broken line, so that a journal's next line is read as it is.
	bool inString = m_state == State::InString || m_state == State::Escape || m_state == State::Unicode;
	if (ch == '\n' && inString)
	{
		m_state = State::Outside;
		return;
	}
	switch (m_state)
	{
		case State::Outside:
			if (ch == '"')
			{
				m_state = State::InString;
				m_string.clear();
				m_overlong = false;
			}
			return;
		case State::InString:
			if (ch == '"')
			{
				bool key = !m_overlong && (m_string == "id" || m_string == "nextId");
				m_nextId = m_string == "nextId";
				m_state = key ? State::AfterKey : State::Outside;
			}
			else if (ch == '\\')
			{
				m_state = State::Escape;
			}
			else
			{
				Take(ch);
			}
			return;
		case State::Escape:
		{
			static constexpr std::string_view kEscaped = "\"\\/bfnrt", kMeant = "\"\\/\b\f\n\r\t";
			// The two tables match by place: n and the line break it means are both at 5. An
			// escaped quote goes to Take and so does not end the string.
			size_t at = kEscaped.find(ch);
			if (ch == 'u')
			{
				m_state = State::Unicode;
				m_hexDigits = 0;
				m_codePoint = 0;
				return;
			}
			m_state = State::InString;
			Take(at == std::string_view::npos ? ch : kMeant[at]);
			return;
		}
		case State::Unicode:
		{
			int digit = ch >= '0' && ch <= '9'   ? ch - '0'
			            : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10
			            : ch >= 'A' && ch <= 'F' ? ch - 'A' + 10
			                                     : -1;
			if (digit < 0)
			{
				// Not JSON; read on as the string's own text.
				m_overlong = true;
				m_state = State::InString;
				Step(ch);
				return;
			}
			m_codePoint = m_codePoint * 16 + static_cast<unsigned>(digit);
			if (++m_hexDigits == 4)
			{
				m_state = State::InString;
				// Only ASCII can spell a key that counts.
				if (m_codePoint < 0x80)
				{
					Take(static_cast<char>(m_codePoint));
				}
				else
				{
					m_overlong = true;
				}
			}
			return;
		}
		case State::AfterKey:
			if (ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == ':')
			{
				return;
			}
			if (ch >= '0' && ch <= '9')
			{
				m_state = State::Digits;
				m_value = 0;
				m_tooBig = false;
				Step(ch);
				return;
			}
			// The character may open a string of its own, so it is stepped again from Outside.
			m_state = State::Outside;
			Step(ch);
			return;
		case State::Digits:
			if (ch >= '0' && ch <= '9')
			{
				// The value stops growing once it is above the limit, however many digits follow.
				if (m_value > kMostBanNumber)
				{
					m_tooBig = true;
				}
				else
				{
					m_value = m_value * 10 + static_cast<uint64_t>(ch - '0');
				}
				return;
			}
			Count();
			m_state = State::Outside;
			Step(ch);
			return;
	}
}

uint64_t HighestBanNumberBeside(const std::string& listPath, const std::string& lockPath)
{
	namespace fs = std::filesystem;
	fs::path list(listPath);
	std::string stem = list.filename().string();
	std::string lock = fs::path(lockPath).filename().string();
	uint64_t highest = 0;
	std::error_code error;
	for (fs::directory_iterator entry(list.parent_path(), error), end; !error && entry != end; entry.increment(error))
	{
		std::string name = entry->path().filename().string();
		std::error_code kind;
		if (!name.starts_with(stem) || name == lock || !entry->is_regular_file(kind))
		{
			continue;
		}
		BanNumberScan scan;
		std::ifstream in(entry->path(), std::ios::binary);
		std::array<char, 65536> chunk;
		// The last read comes up short and fails, yet gcount still tells its bytes: 70000 bytes
		// come as 65536 and 4464.
		while (in.read(chunk.data(), chunk.size()) || in.gcount() > 0)
		{
			scan.Feed(std::string_view(chunk.data(), static_cast<size_t>(in.gcount())));
		}
		// A number that ends the file ends there.
		scan.Feed(" ");
		highest = std::max(highest, scan.Highest());
	}
	return highest;
}
}
