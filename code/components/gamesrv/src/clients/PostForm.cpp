/*
 * Splits a form body into fields in one pass and decodes each key and value, with '+' read as a
 * space.
 */
#include "clients/PostForm.h"

#include <sstream>

namespace ky
{
bool UrlDecode(std::string_view in, std::string& out, bool plusAsSpace)
{
	out.clear();
	out.reserve(in.size());
	for (size_t i = 0; i < in.size(); ++i)
	{
		char c = in[i];
		if (c == '%')
		{
			// An escape needs two characters after the '%': "ab%4" fails here and leaves "ab" in
			// out.
			if (i + 3 > in.size())
			{
				return false;
			}
			// Formatted hex input: "4g" reads as 4, a sign is accepted.
			std::istringstream digits(std::string(in.substr(i + 1, 2)));
			int value = 0;
			if (!(digits >> std::hex >> value))
			{
				return false;
			}
			// The mask matters for a signed input: "%-1" reads as -1 and becomes the byte 0xFF.
			out.push_back(static_cast<char>(value & 0xFF));
			i += 2;
		}
		else if (c == '+' && plusAsSpace)
		{
			out.push_back(' ');
		}
		else
		{
			out.push_back(c);
		}
	}
	return true;
}

PostMap ParsePostString(std::string_view body)
{
	PostMap fields;
	size_t position = 0;
	while (position < body.size())
	{
		// The key runs to the next '=', even past an '&': "a&b=1" is one field named "a&b".
		size_t equals = body.find('=', position);
		size_t keyLength = (equals == std::string_view::npos ? body.size() : equals) - position;
		size_t valueStart = position + keyLength + 1;
		if (valueStart >= body.size())
		{
			break;
		}
		size_t ampersand = body.find('&', valueStart);
		size_t valueLength = (ampersand == std::string_view::npos ? body.size() : ampersand) - valueStart;
		// Empty values leave no field: "a=&b=2" gives only b. Of repeated keys the last one wins.
		if (valueLength > 0)
		{
			// A bad escape keeps what was decoded before it.
			std::string key;
			std::string value;
			UrlDecode(body.substr(position, keyLength), key, true);
			UrlDecode(body.substr(valueStart, valueLength), value, true);
			fields[key] = std::move(value);
		}
		position = valueStart + valueLength + 1;
	}
	return fields;
}
}
