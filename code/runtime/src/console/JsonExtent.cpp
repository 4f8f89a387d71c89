// Where a JSON object or array argument ends is decided by the JSON reader
// itself (standard syntax, no comments). The SAX handler stops the reader
// deliberately when the outermost bracket closes; that stop is told apart
// from a parse error by its own flag, and the bytes the reader consumed up
// to then are the value's extent.

#include "JsonExtent.h"

#include <nlohmann/json.hpp>

#include <streambuf>
#include <istream>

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
		failed = true;
		return false;
	}

	// Set when the outermost bracket closed and the reader was stopped on
	// purpose.
	bool completed = false;
	bool failed = false;

private:
	bool Open()
	{
		++m_depth;
		return true;
	}

	bool Close()
	{
		if (--m_depth == 0)
		{
			completed = true;
			return false;
		}
		return true;
	}

	size_t m_depth = 0;
};
}

size_t MeasureJsonValue(std::string_view text)
{
	if (text.empty() || (text.front() != '{' && text.front() != '['))
	{
		return 0;
	}

	ViewStreamBuffer buffer(text);
	ExtentHandler handler;
	{
		std::istream stream(&buffer);
		try
		{
			nlohmann::json::sax_parse(stream, &handler, nlohmann::json::input_format_t::json, /*strict=*/false,
			                          /*ignore_comments=*/false);
		}
		catch (const nlohmann::json::exception&)
		{
			return 0;
		}
	}

	if (!handler.completed || handler.failed)
	{
		return 0;
	}
	return buffer.Consumed();
}
}
