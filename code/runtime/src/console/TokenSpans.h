#pragma once

// The tokenizer's words with where each stands in the line, for what must
// point at a word of the text as written (a secret value to hide) rather
// than at the word as read.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console::internal
{
struct TokenSpan
{
	// The word as Tokenize gives it (quotes taken off).
	std::string text;
	// The bytes of the line it was read from, quotes included.
	size_t begin;
	size_t end;
};

// Tokenize's words and their places; invalid UTF-8 gives no words.
std::vector<TokenSpan> TokenizeWithSpans(std::string_view line);
}
