#pragma once

// The clone and sync messages' 13-bit fields (object ids, node lengths) are
// 16 bits wide while the server runs in the length-hack mode; every other
// width is what it says. The bit buffer reads and writes the width it is
// given, so each place that reads or writes such a field asks here, once per
// field, as the flag may change between servers of one process (tests).

#include "core/GameModeFlags.h"

namespace ky::sync
{
inline int WireWidth(int bits)
{
	return bits == 13 && IsLengthHack() ? 16 : bits;
}
}
