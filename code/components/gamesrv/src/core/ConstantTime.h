#pragma once

#include <botan/mem_ops.h>

#include <cstdint>
#include <string>

namespace ky
{
// Tokens and tickets: equal length and bytes, in time that does not tell
// how much of a guess was right.
inline bool EqualInConstantTime(const std::string& a, const std::string& b)
{
	return a.size() == b.size() && Botan::constant_time_compare(reinterpret_cast<const uint8_t*>(a.data()),
	                                                            reinterpret_cast<const uint8_t*>(b.data()), a.size());
}
}
