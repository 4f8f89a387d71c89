/*
 * Judges the port of an endpoint by its text alone and resolves nothing.
 */
#include "EndpointText.h"

namespace net
{
bool HasUsablePort(std::string_view text)
{
	size_t colon = text.rfind(':');
	if (colon == std::string_view::npos)
	{
		return true;
	}
	size_t bracket = text.rfind(']');
	if (bracket != std::string_view::npos && bracket > colon)
	{
		return true;
	}
	std::string_view port = text.substr(colon + 1);
	// Five digits at most, so the sum below cannot overflow: 99999 gets as far as the range test,
	// while 0030120 is refused here.
	if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos)
	{
		return false;
	}
	int value = 0;
	for (char digit : port)
	{
		value = value * 10 + (digit - '0');
	}
	return value >= 1 && value <= 65535;
}
}
