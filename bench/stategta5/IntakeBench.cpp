// The engine's intake of clone packets and its object id grants, each beside
// a peer measured in the same run.
//
//   IntakeSyncs: 128 clients each send a netClones body of 64 syncs of the
//     cars they own (the moving car's body of ParseSync/AutomobileMoving),
//     handled as svSync handles them; items/s = syncs per second. Target:
//     500,000 or more (128 clients x 64 ids x 50 Hz is about 410,000).
//   PeerTreeParse: the same syncs parsed by their trees alone, without the
//     engine's reading, checks and acknowledgements.
//   The same source builds a benchmark per game (BenchGame.h); rdr3's car is
//   its automobile (type 1).
//   SendObjectIds/FullSpace: a grant when only the highest id is free: the
//     walk over the whole id space and a message of one run.
//   PeerBitsetScan: the same walk over two bare id sets.

#include "BenchGame.h"
#include "StateTestSupport.h"

#include "core/GameModeFlags.h"
#include "stategta5/src/sync/SyncTrees.h"
#include "TreeModel.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int kClients = 128;
constexpr int kIdsPerClient = 64;

std::vector<uint8_t> MovingCarBody()
{
	sync_test::Model model = bench_game::CarModel();
	sync_test::Bits filler;
	for (int i = 0; i < 48; ++i)
	{
		filler.b((i * 7 % 3) == 0);
	}
	const char* moving[] = {"CSectorDataNode", "CSectorPositionDataNode", "CEntityOrientationDataNode",
	                        "CPhysicalVelocityDataNode", "CVehicleAngVelocityDataNode", "CVehicleSteeringDataNode",
	                        "CVehicleControlDataNode"};
	auto payload = [&](const std::string& name, int) -> const sync_test::Bits* {
		for (const char* wanted : moving)
		{
			if (name == wanted)
			{
				return &filler;
			}
		}
		return nullptr;
	};
	return model.ClientBody(2, 1, payload).bytes();
}

struct Fleet
{
	Fleet()
	{
		instance = new state_test::TestInstance({{"tandem", "legacy"}});
		instance->AddRef();
		instance->Create();
		engine = instance->Engine();
		std::vector<uint8_t> body = MovingCarBody();
		for (int c = 0; c < kClients; ++c)
		{
			ky::ClientRef client = state_test::MakeClient(*instance, uint32_t(c), "bench");
			sync_test::Bits creations;
			sync_test::Bits syncs;
			for (int i = 0; i < kIdsPerClient; ++i)
			{
				uint16_t id = uint16_t(1 + c * kIdsPerClient + i);
				state_test::Create(creations, uint16_t(id * 3), id, 0, bench_game::kCarType);
				state_test::Sync(syncs, uint16_t(id * 3), id, body);
			}
			engine->ParseClonePacket(client, state_test::Bytes(creations));
			bodies.push_back(state_test::Bytes(syncs));
			clients.push_back(client);
			// The benchmark keeps no sent packets.
			client->SetNetworkMetricsSendCallback(nullptr);
		}
	}

	state_test::TestInstance* instance = nullptr;
	ky::ServerGameState* engine = nullptr;
	std::vector<ky::ClientRef> clients;
	std::vector<std::vector<uint8_t>> bodies;
};

void IntakeSyncs(benchmark::State& state)
{
	static Fleet fleet;
	for (auto _ : state)
	{
		for (int c = 0; c < kClients; ++c)
		{
			fleet.engine->ParseClonePacket(fleet.clients[size_t(c)], fleet.bodies[size_t(c)]);
		}
	}
	state.SetItemsProcessed(state.iterations() * kClients * kIdsPerClient);
}

void PeerTreeParse(benchmark::State& state)
{
	std::vector<uint8_t> body = MovingCarBody();
	std::vector<std::shared_ptr<ky::sync::SyncTreeBase>> trees;
	for (int i = 0; i < kIdsPerClient; ++i)
	{
		trees.push_back(ky::sync::MakeSyncTree(int(bench_game::kCarType)));
	}
	ky::sync::SyncEntityState entity;
	for (auto _ : state)
	{
		for (int c = 0; c < kClients; ++c)
		{
			for (auto& tree : trees)
			{
				ky::sync::SyncParseState parse{ky::BitBuffer(body), 1, &entity, 1, 2};
				tree->Parse(parse);
			}
		}
	}
	state.SetItemsProcessed(state.iterations() * kClients * kIdsPerClient);
}

void SendObjectIdsFullSpace(benchmark::State& state)
{
	static state_test::TestInstance* instance = [] {
		auto* made = new state_test::TestInstance({{"tandem", "legacy"}});
		made->AddRef();
		made->Create();
		return made;
	}();
	ky::ServerGameState* engine = instance->Engine();
	static ky::ClientRef client = state_test::MakeClient(*instance, 0, "full");
	client->SetNetworkMetricsSendCallback(nullptr);
	const uint32_t top = ky::HighestGrantableObjectId();
	{
		std::unique_lock lock(engine->objectIdsLock);
		engine->objectIdsSent.set();
	}
	for (auto _ : state)
	{
		{
			std::unique_lock lock(engine->objectIdsLock);
			engine->objectIdsSent.reset(top);
		}
		engine->SendObjectIds(client, 1);
	}
}

void PeerBitsetScan(benchmark::State& state)
{
	ky::ObjectIdSet sent;
	ky::ObjectIdSet used;
	sent.set();
	const uint32_t top = ky::HighestGrantableObjectId();
	sent.reset(top);
	for (auto _ : state)
	{
		uint32_t id = 1;
		while (id <= top && (sent.test(id) || used.test(id)))
		{
			++id;
		}
		benchmark::DoNotOptimize(id);
	}
}

const bool g_registered = [] {
	ky::SetEnforcedGameBuild(bench_game::kBuild);
	bench_game::SelectGame();
	state_test::PrepareEngineLibraries();
	benchmark::RegisterBenchmark("IntakeSyncs", IntakeSyncs)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("PeerTreeParse", PeerTreeParse)->Unit(benchmark::kMillisecond);
	benchmark::RegisterBenchmark("SendObjectIds/FullSpace", SendObjectIdsFullSpace)->Unit(benchmark::kMicrosecond);
	benchmark::RegisterBenchmark("PeerBitsetScan", PeerBitsetScan)->Unit(benchmark::kMicrosecond);
	return true;
}();
}

BENCHMARK_MAIN();
