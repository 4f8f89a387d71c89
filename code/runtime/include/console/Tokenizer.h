#pragma once

// Splits one command line into its words: whitespace (U+0000 to U+0020)
// separates them, double quotes group them (\" inside quotes is a literal
// quote), a JSON object or array stays one word, and `//`, `#` and `/* */`
// start comments between words. Never fails: invalid UTF-8 gives no words.

#include "KyExport.h"
#include "console/ProgramArguments.h"

#include <string>

namespace console
{
KY_EXPORT ProgramArguments Tokenize(const std::string& line);
}
