// Every rdr3 sync tree, fed bodies from the fuzzer: the first byte picks
// the entity type, the second where the creation body ends. Each input is
// parsed as a create and two syncs, written back every way into a full-size
// and a tiny output, then sent again as a sync body that carries every node
// received and parsed into a fresh tree, which must then hold the same node
// bits and write the same body. No input may read or write outside a buffer.

#include "core/GameModeFlags.h"
#include "staterdr3/src/sync/Rdr3SyncTrees.h"
#include "TreeFuzzSupport.h"

#include <cstdlib>
#include <cstring>
#include <span>

namespace
{
using namespace ky::sync;
using sync_fuzz::Unparse;

template<typename Tree>
void Run(std::span<const uint8_t> creation, std::span<const uint8_t> updates)
{
	auto tree = std::make_shared<Tree>();
	SyncEntityState entity;
	SyncParseState create{ ky::BitBuffer(creation), 1, &entity, 1, 1 };
	tree->ParseCreate(create);
	size_t half = updates.size() / 2;
	SyncParseState first{ ky::BitBuffer(updates.subspan(0, half)), 2, &entity, 2, 2 };
	tree->Parse(first);
	SyncParseState second{ ky::BitBuffer(updates.subspan(half)), 3, &entity, 3, 2 };
	tree->Parse(second);

	for (size_t outputBytes : { size_t(2400), size_t(3) })
	{
		for (int syncType : { 1, 2, 4 })
		{
			Unparse(*tree, outputBytes, syncType, 0, 0, false);
			Unparse(*tree, outputBytes, syncType, 2, 0, false);
			Unparse(*tree, outputBytes, syncType, 0, 3, false);
			Unparse(*tree, outputBytes, syncType, 0, 0, true);
		}
	}
	float position[3];
	tree->GetPosition(position);

	sync_fuzz::CheckRoundTrip<true>(*tree);
}
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	const char* build = std::getenv("QUOVAN_SYNC_GAME_BUILD");
	ky::SetEnforcedGameBuild(build != nullptr ? build : "1491");
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 2)
	{
		return 0;
	}
	int entityType = data[0] % rdr3::kEntityTypeCount;
	size_t rest = size - 2;
	size_t split = rest * (data[1] & 0x0F) / 16;
	std::span<const uint8_t> creation(data + 2, split);
	std::span<const uint8_t> updates(data + 2 + split, rest - split);
	switch (entityType)
	{
#define KY_FUZZ_RDR3_TREE(type, name, Tree) \
	case type: \
		Run<rdr3::Tree>(creation, updates); \
		break;
		KY_RDR3_TREE_TYPES(KY_FUZZ_RDR3_TREE)
#undef KY_FUZZ_RDR3_TREE
	}
	return 0;
}
