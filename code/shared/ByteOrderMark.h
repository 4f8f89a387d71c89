#pragma once

// Editors on some systems start a UTF-8 file with a byte-order mark. Left
// in, it glues itself to the file's first word: a command's name, a Lua
// token, a JSON value. Only the whole mark is one; a lone byte of it is
// the file's own.

#include <string>
#include <string_view>

namespace ky
{
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view WithoutByteOrderMark(std::string_view text)
{
	return text.starts_with(kByteOrderMark) ? text.substr(kByteOrderMark.size()) : text;
}

inline void StripByteOrderMark(std::string& text)
{
	text.erase(0, text.size() - WithoutByteOrderMark(text).size());
}
}
