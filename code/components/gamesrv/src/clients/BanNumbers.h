#pragma once

// The highest ban number a file holds, however broken the file: every
// `"id": N` in it, and `"nextId": N` as N - 1, read straight from the bytes
// (strings read as JSON reads them, escapes and all, so `"\u0069d"` is
// "id" too) so that a file cut short, of the wrong shape or no JSON at all
// still gives every number it shows. A line break ends a string, as no
// JSON string holds one, so each line of a journal is read on its own. A number
// above kMostBanNumber is none a ban can have and does not count.
//
// The list gives a new ban a number above the highest one any file beside
// it holds (the list itself, its journal, the copies kept aside, an
// operator's own copies), so that no number is ever given twice.

#include "KyExport.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ky
{
class KY_EXPORT BanNumberScan
{
public:
	// The text may come in pieces of any size.
	void Feed(std::string_view text);
	uint64_t Highest() const { return m_highest; }

private:
	enum class State
	{
		Outside,
		InString,
		Escape,
		// After "\u", with m_hexDigits of its four read.
		Unicode,
		AfterKey,
		Digits,
	};

	void Step(char ch);
	void Count();
	// A character of the string being read, escaped or not.
	void Take(char ch);

	State m_state = State::Outside;
	// The string being read, while it may still be "id" or "nextId".
	std::string m_string;
	bool m_overlong = false;
	int m_hexDigits = 0;
	unsigned m_codePoint = 0;
	bool m_nextId = false;
	uint64_t m_value = 0;
	bool m_tooBig = false;
	uint64_t m_highest = 0;
};

// Over every file in the list's folder whose name starts with the list's
// own (the lock aside); a file that cannot be read counts for nothing.
KY_EXPORT uint64_t HighestBanNumberBeside(const std::string& listPath, const std::string& lockPath);
}
