/*
 * Runs HasUsablePort over a table of accepted and refused endpoint texts.
 */
#include "EndpointText.h"

#include <gtest/gtest.h>

namespace
{
TEST(EndpointText, PortMustBeOneTo65535InDigits)
{
	struct Case
	{
		const char* text;
		bool usable;
	};
	// The port 3121O ends in a letter, not a zero. In 0030120 the value would fit, but seven
	// characters are over the limit of five.
	const Case cases[] = {
	    {"0.0.0.0:30120", true},    {"127.0.0.1", true},        {"[::]:30120", true},      {"[::1]", true},
	    {"host.example:1", true},   {"0.0.0.0:65535", true},    {"127.0.0.1:3121O", false}, {"0.0.0.0:notaport", false},
	    {"0.0.0.0:0", false},       {"0.0.0.0:65536", false},   {"0.0.0.0:99999", false},  {"0.0.0.0:", false},
	    {"0.0.0.0: 30120", false},  {"0.0.0.0:+30120", false},  {"[::]:-1", false},        {"0.0.0.0:0030120", false},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(net::HasUsablePort(c.text), c.usable) << c.text;
	}
}
}
