/*
 * Folds case byte by byte for ordering, equality and prefix tests alike, so a table lookup and a
 * direct comparison agree on which names match.
 */
#pragma once

// Command, variable, principal and object names are compared without regard
// to ASCII case (bytes outside A-Z compare as they are).

#include "Hashing.h"

#include <algorithm>
#include <string_view>

// The transparent tag lets a map look up a string_view without building a std::string.
struct IgnoreCaseLess
{
	using is_transparent = void;

	bool operator()(std::string_view left, std::string_view right) const
	{
		return std::lexicographical_compare(left.begin(), left.end(), right.begin(), right.end(),
		                                    [](char a, char b) {
			                                    // Unsigned, so bytes from 0x80 up sort after ASCII
			                                    // even where char is signed.
			                                    return static_cast<unsigned char>(ToLowerAscii(a)) <
			                                           static_cast<unsigned char>(ToLowerAscii(b));
		                                    });
	}
};

inline bool EqualsIgnoreCase(std::string_view left, std::string_view right)
{
	// Sizes first: std::equal would read past a shorter right.
	return left.size() == right.size() &&
	       std::equal(left.begin(), left.end(), right.begin(),
	                  [](char a, char b) { return ToLowerAscii(a) == ToLowerAscii(b); });
}

inline bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
	// An empty prefix matches every text.
	return text.size() >= prefix.size() && EqualsIgnoreCase(text.substr(0, prefix.size()), prefix);
}
