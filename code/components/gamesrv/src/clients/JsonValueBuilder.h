#pragma once

// Puts together one JSON value from a SAX parser's events, for a reader
// that takes a document a piece at a time and must keep the pieces it had
// when the text breaks off.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace ky
{
class JsonValueBuilder
{
public:
	bool Busy() const { return !m_open.empty(); }
	size_t Depth() const { return m_open.size(); }

	// Each gives true when the value is whole; Take then hands it over.
	bool Put(nlohmann::json value)
	{
		Place(std::move(value));
		return m_open.empty();
	}
	void Open(nlohmann::json container) { m_open.push_back(Place(std::move(container))); }
	bool Close()
	{
		m_open.pop_back();
		return m_open.empty();
	}
	void Key(std::string key) { m_key = std::move(key); }

	nlohmann::json Take() { return std::move(m_value); }

private:
	// Containers hold their members where they were put, so the pointers
	// to the open ones stay good: only the innermost one grows.
	nlohmann::json* Place(nlohmann::json value)
	{
		if (m_open.empty())
		{
			m_value = std::move(value);
			return &m_value;
		}
		nlohmann::json& inner = *m_open.back();
		if (inner.is_object())
		{
			nlohmann::json& slot = inner[m_key];
			slot = std::move(value);
			return &slot;
		}
		inner.push_back(std::move(value));
		return &inner.back();
	}

	std::vector<nlohmann::json*> m_open;
	nlohmann::json m_value;
	std::string m_key;
};
}
