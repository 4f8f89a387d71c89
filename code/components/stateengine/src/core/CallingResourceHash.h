#pragma once

// The resource whose script runs the current native.

#include "scripting/CallingResource.h"

#include <cstdint>

namespace ky
{
// The lower-cased one-at-a-time hash of its name; 0xFFFFFFFF outside any
// resource's script.
uint32_t CallingResourceHash();
}
