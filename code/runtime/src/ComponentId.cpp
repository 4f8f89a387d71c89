/*
 * Turns component identifiers such as "a:b[1.2]" into name parts and up to four version numbers,
 * compares them and writes them back as text. Matching is directional: the required id is asked
 * whether a provided one satisfies it.
 */
#include "ComponentId.h"

#include <cstdlib>

namespace
{
constexpr size_t kSegmentCapacity = 255;

const std::string& EmptyText()
{
	static const std::string empty;
	return empty;
}
}

ComponentId ComponentId::Parse(std::string_view text)
{
	ComponentId id;
	std::string segment;
	bool versionMode = false;
	size_t versionCount = 0;

	auto addChar = [&segment](char ch) {
		// Longer segments are cut; no identifier comes near the limit.
		if (segment.size() < kSegmentCapacity)
		{
			segment.push_back(ch);
		}
	};

	for (char ch : text)
	{
		if (!versionMode)
		{
			if (ch == ':' || ch == '[')
			{
				id.m_parts.push_back(std::move(segment));
				// A moved-from string has unspecified content, so it is cleared before the next
				// segment collects in it.
				segment.clear();
				versionMode = (ch == '[');
			}
			else
			{
				addChar(ch);
			}
		}
		else if (ch == '.' || ch == ']')
		{
			// Numbers past the fourth are dropped. A segment that doesn't start with a number
			// counts as 0, as atoi gives it.
			if (versionCount < 4)
			{
				id.m_versions[versionCount++] = std::atoi(segment.c_str());
			}
			segment.clear();
		}
		else
		{
			addChar(ch);
		}
	}

	if (!versionMode)
	{
		id.m_parts.push_back(std::move(segment));
	}
	return id;
}

const std::string& ComponentId::GetCategory(size_t index) const
{
	return index < m_parts.size() ? m_parts[index] : EmptyText();
}

int ComponentId::CompareVersion(const ComponentId& other) const
{
	for (size_t i = 0; i < 4; ++i)
	{
		if (m_versions[i] != other.m_versions[i])
		{
			return m_versions[i] < other.m_versions[i] ? -1 : 1;
		}
	}
	return 0;
}

bool ComponentId::IsMatchedBy(const ComponentId& provided) const
{
	// Only this id's parts are compared, so "a[1.2]" is matched by "a:b[1.10]": the extra part is
	// ignored, and 2 is less than 10 as a number.
	for (size_t i = 0; i < m_parts.size(); ++i)
	{
		if (m_parts[i] != provided.GetCategory(i))
		{
			return false;
		}
	}
	return CompareVersion(provided) <= 0;
}

std::string ComponentId::GetString() const
{
	std::string text;
	for (size_t i = 0; i < m_parts.size(); ++i)
	{
		if (i)
		{
			text += ':';
		}
		text += m_parts[i];
	}
	text += '[';
	for (size_t i = 0; i < 4; ++i)
	{
		if (i)
		{
			text += '.';
		}
		text += std::to_string(m_versions[i]);
	}
	text += ']';
	return text;
}
