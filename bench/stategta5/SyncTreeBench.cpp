// Parse and unparse cost of the gta5 sync trees, per tree, beside a peer
// that does the least any reader must: copy the body's bits once.
//
//   ParseCreate/<tree>, ParseSync/<tree>: ns per body; every node that takes
//     part carries a body of its inline size.
//   ParseSync/AutomobileMoving: the body a moving car sends every frame
//     (sector, position, orientation, velocities, steering, control);
//     target: 1 us or less.
//   Unparse/<tree>/<changed>: ns per written body with 1 or all nodes
//     changed since the client's frame; it copies stored bits only.
//   PeerBitCopy/<bits>: one CopyBits of that many bits.
// Counter allocs: heap allocations per iteration after the tree is made.

#include "CountingAllocator.h"
#include "core/GameModeFlags.h"
#include "stategta5/src/sync/SyncTrees.h"
#include "TreeBenchSupport.h"
#include "TreeModel.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace ky::sync;
using sync_test::Bits;
using sync_test::Model;

struct TreeKind
{
	int type;
	const char* name;
};

constexpr TreeKind kTrees[] = { { 0, "Automobile" }, { 1, "Bike" }, { 2, "Boat" }, { 3, "Door" }, { 4, "Heli" }, { 5, "Object" },
	{ 6, "Ped" }, { 7, "Pickup" }, { 8, "PickupPlacement" }, { 9, "Plane" }, { 10, "Submarine" }, { 11, "Player" }, { 13, "Train" } };

std::vector<uint8_t> ClientBody(int type, int syncType, bool movingOnly)
{
	Model model(type);
	std::vector<Bits> fillers;
	for (int leaf = 0; leaf < model.DataNodes(); ++leaf)
	{
		fillers.push_back(sync_bench::Filler(leaf));
	}
	auto payload = [&](const std::string& name, int leaf) -> const Bits* {
		static const char* moving[] = { "CSectorDataNode", "CSectorPositionDataNode", "CEntityOrientationDataNode", "CPhysicalVelocityDataNode",
			"CVehicleAngVelocityDataNode", "CVehicleSteeringDataNode", "CVehicleControlDataNode" };
		if (!movingOnly)
		{
			return &fillers[leaf];
		}
		for (const char* wanted : moving)
		{
			if (name == wanted)
			{
				return &fillers[leaf];
			}
		}
		return nullptr;
	};
	return model.ClientBody(syncType, 1, payload).bytes();
}

void Parse(benchmark::State& state, int type, int syncType, bool movingOnly)
{
	auto tree = MakeSyncTree(type);
	std::vector<uint8_t> body = ClientBody(type, syncType, movingOnly);
	SyncEntityState entity;
	SyncParseState parse{ ky::BitBuffer(body), 1, &entity, 1, syncType };
	// One parse first, so buffers that grow have grown.
	syncType == 1 ? tree->ParseCreate(parse) : tree->Parse(parse);
	uint64_t before = bench::Allocations();
	for (auto _ : state)
	{
		parse.buffer.SetCurrentBit(0);
		++parse.frameIndex;
		syncType == 1 ? tree->ParseCreate(parse) : tree->Parse(parse);
		benchmark::DoNotOptimize(parse.buffer.GetCurrentBit());
	}
	state.counters["allocs"] = double(bench::Allocations() - before) / double(state.iterations());
	state.counters["bits"] = double(body.size() * 8);
}

void Unparse(benchmark::State& state, int type, bool allChanged)
{
	auto tree = MakeSyncTree(type);
	std::vector<uint8_t> body = ClientBody(type, 2, false);
	SyncEntityState entity;
	SyncParseState parse{ ky::BitBuffer(body), 1, &entity, 10, 2 };
	tree->Parse(parse);
	if (!allChanged)
	{
		// A later update of the first node only.
		std::vector<uint8_t> one = ClientBody(type, 2, true);
		SyncParseState later{ ky::BitBuffer(one), 2, &entity, 20, 2 };
		tree->Parse(later);
	}
	ky::BitBuffer out(size_t(2400));
	SyncUnparseState unparse;
	unparse.buffer = &out;
	unparse.syncType = 2;
	unparse.lastFrameIndex = allChanged ? 0 : 10;
	uint64_t before = bench::Allocations();
	for (auto _ : state)
	{
		out.SetCurrentBit(0);
		benchmark::DoNotOptimize(tree->Unparse(unparse));
	}
	state.counters["allocs"] = double(bench::Allocations() - before) / double(state.iterations());
	state.counters["bits"] = double(out.GetCurrentBit());
}

const bool g_registered = [] {
	// The newest layouts, which carry the most fields.
	ky::SetEnforcedGameBuild("3258");
	for (const TreeKind& tree : kTrees)
	{
		int type = tree.type;
		benchmark::RegisterBenchmark((std::string("ParseCreate/") + tree.name).c_str(), [type](benchmark::State& s) { Parse(s, type, 1, false); });
		benchmark::RegisterBenchmark((std::string("ParseSync/") + tree.name).c_str(), [type](benchmark::State& s) { Parse(s, type, 2, false); });
		benchmark::RegisterBenchmark((std::string("Unparse/") + tree.name + "/all").c_str(), [type](benchmark::State& s) { Unparse(s, type, true); });
		benchmark::RegisterBenchmark((std::string("Unparse/") + tree.name + "/moving").c_str(), [type](benchmark::State& s) { Unparse(s, type, false); });
	}
	benchmark::RegisterBenchmark("ParseSync/AutomobileMoving", [](benchmark::State& s) { Parse(s, 0, 2, true); });
	benchmark::RegisterBenchmark("PeerBitCopy", sync_bench::PeerBitCopy)->Arg(300)->Arg(3000);
	return true;
}();
}

BENCHMARK_MAIN();
