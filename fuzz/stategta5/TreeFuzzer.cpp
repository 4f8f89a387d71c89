// One sync tree, fed bodies from the fuzzer: a creation parse, sync parses
// with and without the script flag, and every unparse form into a full-size
// and a tiny output buffer, then the round trip: the nodes received sent
// again as a sync body and parsed into a fresh tree, which must hold the
// same node bits and write the same body. No input may read or write
// outside a buffer, and no unparse may pass its output's bit limit.

#include "core/GameModeFlags.h"
#include "stategta5/src/sync/SyncTrees.h"
#include "TreeFuzzSupport.h"

#include <cstdlib>
#include <cstring>

#ifndef QUOVAN_FUZZ_TREE
#error "QUOVAN_FUZZ_TREE names the tree type"
#endif

namespace
{
using namespace ky::sync;
using sync_fuzz::Unparse;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
	// The widest layouts: the newest build; the length hack from the
	// environment, as a server would fix it at start.
	const char* build = std::getenv("QUOVAN_SYNC_GAME_BUILD");
	ky::SetEnforcedGameBuild(build != nullptr ? build : "3258");
	const char* hack = std::getenv("QUOVAN_SYNC_LENGTH_HACK");
	bool lengthHack = hack != nullptr && std::strcmp(hack, "1") == 0;
	ky::SetBigModeHack(lengthHack, lengthHack);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
	{
		return 0;
	}
	// The first byte says where the creation body ends and the sync bodies
	// begin (in sixteenths of the rest).
	size_t rest = size - 1;
	size_t split = rest * (data[0] & 0x0F) / 16;
	std::span<const uint8_t> creation(data + 1, split);
	std::span<const uint8_t> updates(data + 1 + split, rest - split);

	QUOVAN_FUZZ_TREE tree;
	SyncEntityState entity;
	SyncParseState create{ ky::BitBuffer(creation), 1, &entity, 1, 1 };
	tree.ParseCreate(create);

	size_t half = updates.size() / 2;
	SyncParseState first{ ky::BitBuffer(updates.subspan(0, half)), 2, &entity, 2, 2 };
	tree.Parse(first);
	SyncParseState second{ ky::BitBuffer(updates.subspan(half)), 3, &entity, 3, 2 };
	tree.Parse(second);

	for (size_t outputBytes : { size_t(2400), size_t(3) })
	{
		for (int syncType : { 1, 2, 4 })
		{
			Unparse(tree, outputBytes, syncType, 0, 0, false);
			Unparse(tree, outputBytes, syncType, 2, 0, false);
			Unparse(tree, outputBytes, syncType, 0, 3, false);
			Unparse(tree, outputBytes, syncType, 0, 0, true);
		}
	}
	float position[3];
	tree.GetPosition(position);
	int nodes = 0;
	tree.Visit([&](NodeBase&) { return ++nodes > 0; });
	sync_fuzz::CheckRoundTrip<false>(tree);
	return 0;
}
