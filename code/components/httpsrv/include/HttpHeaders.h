#pragma once

// Header names and values, and header lists, shared by requests and
// responses of both protocols. A name or value of up to 64 characters lives
// inside its HeaderString, and up to 16 entries inside their HeaderMap, so a
// typical request or response needs no heap memory for its headers; longer
// strings and longer lists grow onto the heap and are never cut.
//
// Names compare case-insensitively over ASCII only; the list is ordered by
// that comparison, and entries of an equal name keep their insertion order.

#include "KyExport.h"

#include <boost/container/flat_map.hpp>
#include <boost/container/small_vector.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

class HeaderString
{
public:
	static constexpr size_t kInlineCapacity = 64;

	HeaderString() noexcept { m_inline[0] = '\0'; }
	HeaderString(std::string_view text) { Assign(text.data(), text.size()); }
	HeaderString(const char* text) { Assign(text, std::strlen(text)); }
	HeaderString(const char* text, size_t length) { Assign(text, length); }
	HeaderString(const std::string& text) { Assign(text.data(), text.size()); }

	HeaderString(const HeaderString& other) { Assign(other.data(), other.size()); }
	HeaderString(HeaderString&& other) noexcept { Steal(other); }

	HeaderString& operator=(const HeaderString& other)
	{
		if (this != &other)
		{
			Assign(other.data(), other.size());
		}
		return *this;
	}

	HeaderString& operator=(HeaderString&& other) noexcept
	{
		if (this != &other)
		{
			FreeHeap();
			Steal(other);
		}
		return *this;
	}

	HeaderString& operator=(std::string_view text)
	{
		Assign(text.data(), text.size());
		return *this;
	}

	~HeaderString() { FreeHeap(); }

	const char* data() const noexcept { return m_data; }
	const char* c_str() const noexcept { return m_data; }
	size_t size() const noexcept { return m_size; }
	size_t length() const noexcept { return m_size; }
	bool empty() const noexcept { return m_size == 0; }
	const char* begin() const noexcept { return m_data; }
	const char* end() const noexcept { return m_data + m_size; }
	char operator[](size_t index) const noexcept { return m_data[index]; }

	// Whether the text lives inside the object (no heap memory).
	bool IsInline() const noexcept { return m_data == m_inline; }

	operator std::string_view() const noexcept { return {m_data, m_size}; }
	std::string_view view() const noexcept { return {m_data, m_size}; }
	std::string str() const { return std::string(m_data, m_size); }

	friend bool operator==(const HeaderString& left, const HeaderString& right) noexcept
	{
		return left.view() == right.view();
	}
	friend bool operator==(const HeaderString& left, std::string_view right) noexcept { return left.view() == right; }
	friend bool operator==(const HeaderString& left, const char* right) noexcept { return left.view() == right; }

private:
	void Assign(const char* text, size_t length)
	{
		if (length > m_capacity)
		{
			// Copy before freeing: the text may be a view of this string.
			char* grown = new char[length + 1];
			std::memcpy(grown, text, length);
			FreeHeap();
			m_data = grown;
			m_capacity = length;
		}
		else if (length > 0)
		{
			// An empty view may have no bytes at all (a null pointer).
			std::memmove(m_data, text, length);
		}
		m_size = length;
		m_data[m_size] = '\0';
	}

	void Steal(HeaderString& other) noexcept
	{
		if (other.IsInline())
		{
			m_data = m_inline;
			m_capacity = kInlineCapacity;
			std::memcpy(m_inline, other.m_inline, other.m_size + 1);
			m_size = other.m_size;
		}
		else
		{
			m_data = other.m_data;
			m_size = other.m_size;
			m_capacity = other.m_capacity;
			other.m_data = other.m_inline;
			other.m_capacity = kInlineCapacity;
		}
		other.m_size = 0;
		other.m_inline[0] = '\0';
	}

	void FreeHeap() noexcept
	{
		if (m_data && m_data != m_inline)
		{
			delete[] m_data;
		}
		m_data = m_inline;
		m_capacity = kInlineCapacity;
	}

	char* m_data = m_inline;
	size_t m_size = 0;
	size_t m_capacity = kInlineCapacity;
	char m_inline[kInlineCapacity + 1];
};

namespace net
{
// Byte-wise order after folding A-Z to a-z; bytes compare as signed 8-bit
// values; a prefix orders first. Accepts plain string views as lookup keys.
struct HeaderComparator
{
	using is_transparent = void;

	static int Compare(std::string_view left, std::string_view right) noexcept
	{
		size_t common = std::min(left.size(), right.size());
		for (size_t i = 0; i < common; ++i)
		{
			// Names mostly agree byte for byte: only bytes that differ fold.
			if (left[i] == right[i])
			{
				continue;
			}
			auto l = static_cast<int8_t>(Fold(left[i]));
			auto r = static_cast<int8_t>(Fold(right[i]));
			if (l != r)
			{
				return l < r ? -1 : 1;
			}
		}
		if (left.size() == right.size())
		{
			return 0;
		}
		return left.size() < right.size() ? -1 : 1;
	}

	static bool Equal(std::string_view left, std::string_view right) noexcept
	{
		return left.size() == right.size() && Compare(left, right) == 0;
	}

	static char Fold(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

	bool operator()(std::string_view left, std::string_view right) const noexcept { return Compare(left, right) < 0; }
};

using HeaderEntry = std::pair<HeaderString, HeaderString>;

// A flat multimap keeps equal keys in insertion order: insert goes to the
// upper bound of the equal range.
using HeaderMap = boost::container::flat_multimap<HeaderString, HeaderString, HeaderComparator,
                                                  boost::container::small_vector<HeaderEntry, 16>>;

// Removes every entry of `name`. The map's own erase takes only a
// HeaderString, and would copy the name into one to look it up; the equal
// entries follow the first one, so one search finds them all.
inline void EraseHeader(HeaderMap& headers, std::string_view name)
{
	auto first = headers.lower_bound(name);
	auto last = first;
	while (last != headers.end() && HeaderComparator::Equal(last->first.view(), name))
	{
		++last;
	}
	if (first != last)
	{
		headers.erase(first, last);
	}
}

// Makes (name, value) the only entry of `name`, in this spelling of the
// name, with one search, as removing every entry and adding it would.
inline void ReplaceHeader(HeaderMap& headers, std::string_view name, std::string_view value)
{
	auto [first, last] = headers.equal_range(name);
	if (first == last)
	{
		headers.emplace_hint(last, name, value);
		return;
	}
	headers.erase(first + 1, last);
	first->first = name;
	first->second = value;
}

// Whether a method or a header can go out as given by code that does not
// control it (a script): a method or a header name a token, a value free of
// CR, LF and NUL, either of which would end the line early and let the rest
// pass for another header or for the body.
inline bool IsToken(std::string_view text) noexcept
{
	constexpr std::string_view kTokenMarks = "!#$%&'*+-.^_`|~";
	for (char c : text)
	{
		bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
		if (!alphanumeric && kTokenMarks.find(c) == std::string_view::npos)
		{
			return false;
		}
	}
	return !text.empty();
}

inline bool IsHeaderValue(std::string_view value) noexcept
{
	return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}
}

using net::HeaderMap;
