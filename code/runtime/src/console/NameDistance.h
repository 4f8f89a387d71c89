#pragma once

// How far apart two setting names are, for the console's guesses at what a
// mistyped name meant.

#include <cstddef>
#include <string_view>

namespace console::internal
{
// Edits (insertions, deletions, substitutions and swaps of two neighbours)
// between the names, letter case aside.
size_t NameDistance(std::string_view a, std::string_view b);
}
