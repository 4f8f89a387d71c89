// Where a JSON object or array argument ends is decided by the JSON reader
// itself (standard syntax, no comments). The SAX handler stops the reader
// deliberately when the outermost bracket closes; that stop is told apart
// from a parse error by its own flag. The reader consumes its input one
// byte at a time and reports a bracket right after consuming it, so the
// bytes consumed at each bracket event give that bracket's offset.

#include "JsonExtent.h"

#include <nlohmann/json.hpp>

#include <istream>
#include <streambuf>
#include <vector>

namespace console::internal
{
namespace
{
// Reads a string view in place, so measuring never copies the rest of a
// long buffer.
class ViewStreamBuffer final : public std::streambuf
{
public:
	explicit ViewStreamBuffer(std::string_view text)
	{
		char* begin = const_cast<char*>(text.data());
		setg(begin, begin, begin + text.size());
	}

	size_t Consumed() const { return static_cast<size_t>(gptr() - eback()); }
};

class ExtentHandler final : public nlohmann::json_sax<nlohmann::json>
{
public:
	ExtentHandler(const ViewStreamBuffer& buffer, size_t base, std::unordered_map<size_t, size_t>& known)
		: m_buffer(buffer), m_base(base), m_known(known)
	{
	}

	bool null() override { return true; }
	bool boolean(bool) override { return true; }
	bool number_integer(number_integer_t) override { return true; }
	bool number_unsigned(number_unsigned_t) override { return true; }
	bool number_float(number_float_t, const string_t&) override { return true; }
	bool string(string_t&) override { return true; }
	bool binary(binary_t&) override { return true; }
	bool key(string_t&) override { return true; }

	bool start_object(std::size_t) override { return Open(); }
	bool end_object() override { return Close(); }
	bool start_array(std::size_t) override { return Open(); }
	bool end_array() override { return Close(); }

	bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
	{
		return false;
	}

	// Brackets still open when the reader stopped open no complete value.
	void SettleOpenBrackets()
	{
		for (size_t start : m_open)
		{
			m_known[start] = 0;
		}
		m_open.clear();
	}

private:
	size_t Offset() const { return m_base + m_buffer.Consumed(); }

	bool Open()
	{
		m_open.push_back(Offset() - 1);
		return true;
	}

	bool Close()
	{
		size_t start = m_open.back();
		m_open.pop_back();
		m_known[start] = Offset() - start;
		// Returning false stops the reader once the outermost value is whole.
		return !m_open.empty();
	}

	const ViewStreamBuffer& m_buffer;
	size_t m_base;
	std::unordered_map<size_t, size_t>& m_known;
	std::vector<size_t> m_open;
};
}

size_t JsonExtents::LengthAt(size_t offset)
{
	if (offset >= m_text.size() || (m_text[offset] != '{' && m_text[offset] != '['))
	{
		return 0;
	}
	auto it = m_known.find(offset);
	if (it == m_known.end())
	{
		Measure(offset);
		it = m_known.find(offset);
	}
	return it != m_known.end() ? it->second : 0;
}

void JsonExtents::Measure(size_t offset)
{
	ViewStreamBuffer buffer(m_text.substr(offset));
	ExtentHandler handler(buffer, offset, m_known);
	{
		std::istream stream(&buffer);
		try
		{
			nlohmann::json::sax_parse(stream, &handler, nlohmann::json::input_format_t::json, /*strict=*/false,
			                          /*ignore_comments=*/false);
		}
		catch (const nlohmann::json::exception&)
		{
		}
	}
	handler.SettleOpenBrackets();
}
}
