// The form decoder of the /client endpoint and the connect packet. Besides
// memory safety:
//   - a decode never grows its input, and text without escapes decodes to
//     itself (with "+" read as a blank where the form asks for it);
//   - any bytes, every one written as an escape, decode to themselves;
//   - the fields of any body, written again with every byte escaped, parse
//     to the same fields (those with an empty value are left out by design).

#include "clients/PostForm.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace
{
void Check(bool condition)
{
	if (!condition)
	{
		std::abort();
	}
}

std::string EscapeEveryByte(std::string_view text)
{
	static constexpr char kHex[] = "0123456789ABCDEF";
	std::string out;
	for (unsigned char c : text)
	{
		out += '%';
		out += kHex[c >> 4];
		out += kHex[c & 0x0F];
	}
	return out;
}

void CheckDecode(std::string_view text, bool plusAsSpace)
{
	std::string out = "stale";
	bool complete = ky::UrlDecode(text, out, plusAsSpace);
	Check(out.size() <= text.size());
	if (text.find('%') == std::string_view::npos)
	{
		std::string expected(text);
		if (plusAsSpace)
		{
			std::replace(expected.begin(), expected.end(), '+', ' ');
		}
		Check(complete && out == expected);
	}

	std::string again;
	Check(ky::UrlDecode(EscapeEveryByte(text), again, plusAsSpace) && again == text);
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	std::string_view body(reinterpret_cast<const char*>(data), size);
	CheckDecode(body, true);
	CheckDecode(body, false);

	ky::PostMap fields = ky::ParsePostString(body);
	std::string written;
	ky::PostMap kept;
	for (const auto& [key, value] : fields)
	{
		Check(key.size() <= body.size() && value.size() <= body.size());
		if (value.empty())
		{
			continue;
		}
		kept.emplace(key, value);
		if (!written.empty())
		{
			written += '&';
		}
		written += EscapeEveryByte(key) + "=" + EscapeEveryByte(value);
	}
	Check(ky::ParsePostString(written) == kept);
	return 0;
}
