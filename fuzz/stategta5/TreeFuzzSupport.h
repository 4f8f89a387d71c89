#pragma once

// What both games' tree fuzzers share: one unparse into an output of a
// given size, which must stay within the output's bit limit.

#include "SyncTreeBase.h"

#include <cstdlib>
#include <string>

namespace sync_fuzz
{
// The written body's bytes and bit count, for comparing two trees' output.
inline std::string Unparse(ky::sync::SyncTreeBase& tree, size_t outputBytes, int syncType, uint64_t lastFrameIndex, uint32_t timestampFilter,
	bool scriptNodesOnly)
{
	ky::BitBuffer out(outputBytes);
	ky::sync::SyncUnparseState state;
	state.buffer = &out;
	state.syncType = syncType;
	state.lastFrameIndex = lastFrameIndex;
	state.timestampFilter = timestampFilter;
	state.scriptNodesOnly = scriptNodesOnly;
	tree.Unparse(state);
	if (out.GetCurrentBit() > out.GetMaxBit())
	{
		std::abort();
	}
	return std::string(reinterpret_cast<const char*>(out.GetData()), size_t(out.GetCurrentBit() + 7) / 8) + std::to_string(out.GetCurrentBit());
}
}
