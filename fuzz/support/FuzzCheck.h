#pragma once

// A fuzz target's property check: a broken property names itself on standard
// error, then ends the run as a finding. Include it after every other
// header: a macro named Check would rewrite their members of that name.

#include <cstdio>
#include <cstdlib>

#define Check(condition) \
	do \
	{ \
		if (!(condition)) \
		{ \
			std::fprintf(stderr, "check failed: %s (line %d)\n", #condition, __LINE__); \
			std::abort(); \
		} \
	} while (false)
