#pragma once

// The two addresses the profiler hands out, as console settings of the
// default context: the browser developer-tools front end that viewers point
// at a trace, and the product's web address written into a trace's start
// marker.

#include <string>

namespace ky
{
std::string ProfilerDevToolsUrl();
std::string ProfilerProductUrl();
}
