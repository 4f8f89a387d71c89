#pragma once

#include <cstddef>
#include <string_view>

namespace console::internal
{
// The length of the JSON object or array at the front of text, or 0 when
// text does not begin with a complete one. Anything may follow the value.
size_t MeasureJsonValue(std::string_view text);
}
