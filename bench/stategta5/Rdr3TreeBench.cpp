// Parse and unparse cost of the rdr3 sync trees, beside the peer the gta5
// trees' bench measures too: one copy of the body's bits.
//
//   Rdr3ParseCreate/<tree>, Rdr3ParseSync/<tree>: ns per body with every
//     node that takes part present (the player, ped, automobile and object
//     trees); compare the gta5 figures of stategta5_bench.
//   Rdr3Unparse/<tree>: ns per written sync body with every node changed.
//   Rdr3TreeBytes/<type>: the cost of making a tree; counter bytes: its size.
//   PeerBitCopy/<bits>: one CopyBits of that many bits.

#include "core/GameModeFlags.h"
#include "Rdr3Shapes.h"
#include "staterdr3/src/sync/Rdr3SyncTrees.h"
#include "TreeBenchSupport.h"

#include <benchmark/benchmark.h>

namespace
{
using namespace ky::sync;
using sync_test::Bits;

struct TreeKind
{
	int type;
	const char* name;
};

constexpr TreeKind kTrees[] = { { 12, "Player" }, { 7, "Ped" }, { 1, "Automobile" }, { 6, "Object" } };

std::vector<uint8_t> ClientBody(int type, int syncType)
{
	sync_test::Model model(sync_test::Rdr3TreeShape(type), true);
	std::vector<Bits> fillers;
	for (int leaf = 0; leaf < model.DataNodes(); ++leaf)
	{
		fillers.push_back(sync_bench::Filler(leaf));
	}
	auto payload = [&](const std::string&, int leaf) { return &fillers[leaf]; };
	return model.ClientBody(syncType, syncType == 2 ? 1 : 0, payload).bytes();
}

void Parse(benchmark::State& state, int type, int syncType)
{
	auto tree = MakeSyncTree(type);
	std::vector<uint8_t> body = ClientBody(type, syncType);
	SyncEntityState entity;
	SyncParseState parse{ ky::BitBuffer(body), 1, &entity, 1, syncType };
	for (auto _ : state)
	{
		parse.buffer.SetCurrentBit(0);
		++parse.frameIndex;
		syncType == 1 ? tree->ParseCreate(parse) : tree->Parse(parse);
		benchmark::DoNotOptimize(parse.buffer.GetCurrentBit());
	}
	state.counters["bits"] = double(body.size() * 8);
}

void Unparse(benchmark::State& state, int type)
{
	auto tree = MakeSyncTree(type);
	std::vector<uint8_t> body = ClientBody(type, 2);
	SyncEntityState entity;
	SyncParseState parse{ ky::BitBuffer(body), 1, &entity, 10, 2 };
	tree->Parse(parse);
	ky::BitBuffer out(size_t(2400));
	SyncUnparseState unparse;
	unparse.buffer = &out;
	unparse.syncType = 2;
	for (auto _ : state)
	{
		out.SetCurrentBit(0);
		benchmark::DoNotOptimize(tree->Unparse(unparse));
	}
	state.counters["bits"] = double(out.GetCurrentBit());
}

template<typename Tree>
void TreeBytes(benchmark::State& state)
{
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(std::make_shared<Tree>());
	}
	state.counters["bytes"] = double(sizeof(Tree));
}

const bool g_registered = [] {
	ky::SetEnforcedGameBuild("1491");
	for (const TreeKind& tree : kTrees)
	{
		int type = tree.type;
		benchmark::RegisterBenchmark((std::string("Rdr3ParseCreate/") + tree.name).c_str(), [type](benchmark::State& s) { Parse(s, type, 1); });
		benchmark::RegisterBenchmark((std::string("Rdr3ParseSync/") + tree.name).c_str(), [type](benchmark::State& s) { Parse(s, type, 2); });
		benchmark::RegisterBenchmark((std::string("Rdr3Unparse/") + tree.name).c_str(), [type](benchmark::State& s) { Unparse(s, type); });
	}
#define KY_BENCH_TREE_BYTES(type, name, Tree) \
	benchmark::RegisterBenchmark("Rdr3TreeBytes/" #type "/" #Tree, TreeBytes<rdr3::Tree>);
	KY_RDR3_TREE_TYPES(KY_BENCH_TREE_BYTES)
#undef KY_BENCH_TREE_BYTES
	benchmark::RegisterBenchmark("PeerBitCopy", sync_bench::PeerBitCopy)->Arg(300)->Arg(3000);
	return true;
}();
}

BENCHMARK_MAIN();
