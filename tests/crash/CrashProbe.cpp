// A component for the crash test: it reports when the crash path raises
// its abnormal-termination event.

#include "InitFunction.h"
#include "LifeCycle.h"

#include <cstdio>

namespace
{
lifecycle::LifeCycleComponentEnabler g_lifeCycle;

InitFunction g_init([] {
	lifecycle::OnAbnormalTermination().Connect([](void* context) {
		std::printf("crashprobe abnormal termination: %s\n", static_cast<const char*>(context));
		std::fflush(stdout);
	});
});
}
