#pragma once

#include "KyExport.h"
#include "om/OMComponent.h"

#include <string_view>

// Reads "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" (hex digits of either case,
// no braces; text after the 36th character is ignored); anything else gives
// the null GUID.
KY_EXPORT guid_t ParseGuid(std::string_view text);
