#pragma once

// A library whose component instance should answer for LifeCycleComponent
// defines one LifeCycleComponentEnabler at namespace scope; the crash path
// then raises the library's OnAbnormalTermination event.

#include "fwEvent.h"

namespace lifecycle
{
// This library's events (hidden; each library that enables the interface
// has its own).
fwEvent<>& OnPreInitGame();
fwEvent<void*>& OnAbnormalTermination();

void EnableLifeCycleComponent();

struct LifeCycleComponentEnabler
{
	LifeCycleComponentEnabler() { EnableLifeCycleComponent(); }
};
}
