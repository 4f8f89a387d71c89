#pragma once

// RapidJSON's own assertions are fatal, as every assertion is; include this
// instead of rapidjson/document.h.

#include "Error.h"

#define RAPIDJSON_ASSERT(x) KY_ASSERT(x)
#include <rapidjson/document.h>
