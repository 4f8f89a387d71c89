#pragma once

// What a forwarded setter last sent, kept for the getter it names: by the
// getter's name, one 32-bit word, or three for a vector. It is kept with
// what the call was for (an entity, a pending creation, a blip), so that it
// goes when that goes and a reused handle never answers another's value;
// each holder says which lock guards its values.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace ky
{
struct RecordedValue
{
	int words = 1;
	std::array<uint32_t, 3> values{};
};

using RecordedValues = std::map<std::string, RecordedValue, std::less<>>;
}
