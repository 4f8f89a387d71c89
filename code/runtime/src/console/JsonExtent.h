#pragma once

#include <cstddef>
#include <string_view>
#include <unordered_map>

namespace console::internal
{
// Where the JSON objects and arrays that start at brackets of one text end.
// Each measurement also settles every bracket it passes as the start of a
// nested value (that value reads the same on its own), so a text full of
// unmatched brackets is read once rather than once per bracket. The text
// must outlive the object.
class JsonExtents
{
public:
	explicit JsonExtents(std::string_view text) : m_text(text) {}

	// The length of the JSON object or array at offset, or 0 when the text
	// does not hold a complete one there. Anything may follow the value.
	size_t LengthAt(size_t offset);

private:
	void Measure(size_t offset);

	std::string_view m_text;
	// Offset of a bracket -> length of the value it opens (0: none).
	std::unordered_map<size_t, size_t> m_known;
};
}
