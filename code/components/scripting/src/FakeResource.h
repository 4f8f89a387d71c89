#pragma once

// The stand-by resource that native callbacks report as their parent: named
// "_kez_internal", always started, never loaded, started, stopped or ticked.
// One per process, built on first use and kept until the process ends.

#include "Resource.h"

namespace ky
{
Resource* GetFakeResource();
}
