#pragma once

#include "KyExport.h"

#include <string>

// Normalises a path expression for globbing: outer white space trimmed,
// '\' made '/', "." segments and repeated separators dropped, ".." folding
// the segment before it (kept when there is none), no trailing separator,
// a drive letter and one or two leading separators kept, and variable
// references ($(x), ${x}, %{x}, %) copied whole. Never fails.
KY_EXPORT std::string CleanGlobPath(const std::string& text);
