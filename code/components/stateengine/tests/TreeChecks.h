#pragma once

// Checks of a tree against the test-side model, for both games' trees: a
// body the model writes is parsed into the tree (which must read exactly
// that body) and recorded in the model, and the tree's written body must be
// the one the model predicts.

#include "stateengine/src/sync/SyncTreeBase.h"
#include "TreeModel.h"

namespace sync_test
{
template<typename Payload>
void ParseModelBody(ky::sync::SyncTreeBase& tree, Model& model, ky::sync::SyncEntityState* entity, int syncType, int scriptFlag,
	Payload&& payload, uint64_t frameIndex, uint32_t timestamp)
{
	Bits body = model.ClientBody(syncType, scriptFlag, payload);
	ky::sync::SyncParseState state{ ky::BitBuffer(body.bytes()), timestamp, entity, frameIndex, syncType };
	syncType == 1 ? tree.ParseCreate(state) : tree.Parse(state);
	EXPECT_EQ(state.buffer.GetCurrentBit(), body.size()) << "the parse read exactly the body";
	EXPECT_EQ(state.scriptFlag, syncType == 1 ? 0 : scriptFlag);
	model.Parsed(syncType, scriptFlag, payload, frameIndex, timestamp);
}

inline void ExpectWrittenAsModel(ky::sync::SyncTreeBase& tree, const Model& model, const Model::UnparseRequest& request, const char* what)
{
	auto [expected, any] = model.Written(request);
	ky::BitBuffer out(size_t(2400));
	ky::sync::SyncUnparseState state;
	state.buffer = &out;
	state.syncType = request.syncType;
	state.lastFrameIndex = request.lastFrameIndex;
	state.timestampFilter = request.timestampFilter;
	state.scriptNodesOnly = request.scriptNodesOnly;
	bool wrote = tree.Unparse(state);
	EXPECT_EQ(Bits::Text(out.GetData(), out.GetCurrentBit()), expected.text()) << what;
	EXPECT_EQ(wrote, any) << what;
	EXPECT_FALSE(state.overflowed);
}
}
