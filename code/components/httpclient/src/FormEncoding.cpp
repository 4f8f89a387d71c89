// application/x-www-form-urlencoded bodies.

#include "HttpClient.h"

namespace
{
// Keeps letters, digits and - . _ ~, turns a space into + and writes other bytes as % and two hex
// digits: "a b&c" becomes "a+b%26c".
std::string UrlEncodeFormValue(std::string_view value)
{
	static constexpr char kHex[] = "0123456789abcdef";
	std::string out;
	out.reserve(value.size());
	for (char ch : value)
	{
		// Unsigned, so that bytes from 0x80 up index kHex within 0 to 15: 0xC3 gives "%c3".
		auto c = static_cast<unsigned char>(ch);
		if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
		    c == '_' || c == '~')
		{
			out += static_cast<char>(c);
		}
		else if (c == ' ')
		{
			out += '+';
		}
		else
		{
			out += '%';
			out += kHex[c >> 4];
			out += kHex[c & 0xf];
		}
	}
	return out;
}
}

std::string HttpClient::BuildPostString(const HttpHeaderList& fields)
{
	std::string out;
	for (const auto& [key, value] : fields)
	{
		if (!out.empty())
		{
			out += '&';
		}
		out += key;
		out += '=';
		out += UrlEncodeFormValue(value);
	}
	return out;
}
