#pragma once

// Component names: colon-separated parts with an optional version of up to
// four numbers in brackets ("vfs:core", "ky[2]"). A requirement is satisfied
// by a provided id whose leading parts equal its own and whose version is not
// lower.

#include "KyExport.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

class KY_EXPORT ComponentId
{
public:
	ComponentId() = default;

	static ComponentId Parse(std::string_view text);

	const std::string& GetCategory(size_t index = 0) const;
	const std::string& GetSubCategory() const { return GetCategory(1); }
	const std::array<int, 4>& GetVersions() const { return m_versions; }
	const std::vector<std::string>& GetParts() const { return m_parts; }

	int CompareVersion(const ComponentId& other) const;
	bool IsMatchedBy(const ComponentId& provided) const;
	std::string GetString() const;

private:
	std::vector<std::string> m_parts;
	std::array<int, 4> m_versions{};
};
