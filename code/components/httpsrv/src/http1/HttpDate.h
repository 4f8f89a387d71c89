#pragma once

#include <string_view>

namespace net::http1
{
// The current time as an HTTP date ("Sun, 06 Nov 1994 08:49:37 GMT").
// Formatted once per second per thread; the view stays valid until the
// thread's next call.
std::string_view CurrentHttpDate();
}
