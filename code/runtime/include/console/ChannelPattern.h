#pragma once

// Channel patterns, as the operator's channel filters and the console
// window's mini console take them.

#include "KyExport.h"

#include <string>

namespace console
{
// The pattern as an ECMAScript expression, "(?:...)": blanks and "+"
// separate alternatives, "*" is any run of characters, everything else
// stands for itself.
KY_EXPORT std::string ChannelPatternExpression(const std::string& pattern);
}
