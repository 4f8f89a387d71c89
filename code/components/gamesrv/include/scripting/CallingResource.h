#pragma once

// The resource whose script runs the current native: the parent of the
// innermost runtime on the calling thread, or null outside any script.

#include "KyExport.h"

namespace ky
{
class Resource;

KY_EXPORT Resource* CallingResource();
}
