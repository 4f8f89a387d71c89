#pragma once

// The server's one millisecond clock. Monotonic, measured from the first
// call in the process (which returns 0), callable from any thread.

#include "KyExport.h"

#include <chrono>

KY_EXPORT std::chrono::milliseconds msec();
