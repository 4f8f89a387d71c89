#pragma once

// Lexical path normalisation for devices that confine paths under a root.

#include "KyExport.h"

#include <optional>
#include <string>
#include <string_view>

namespace vfs
{
// Collapses empty and "." components and resolves ".." against the
// components before it, keeping one leading and one trailing '/' when the
// path had them. Nothing when a ".." would climb above the path's start.
KY_EXPORT std::optional<std::string> NormalisePath(std::string_view path);
}
