#pragma once

#include "KyExport.h"

namespace console
{
class Context;

// Whether the context still has console work ahead of it: commands in its
// buffer or being run, a `wait` that is not over, or printed text that is
// not written yet. An interactive console shows its prompt once this is
// false, so the prompt comes after a command's output.
KY_EXPORT bool HasPendingWork(Context* context);
}
