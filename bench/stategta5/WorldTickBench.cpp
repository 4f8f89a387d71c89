// The world tick in process: a client registry of fake clients whose packets
// go to a counting transport (no sockets), their players and cars made and
// moved through the clone intake, and the engine's passes timed stage by
// stage on at most 8 task-pool threads.
//
//   Sizes (clients x entities): 32 x 1k, 128 x 8k, 512 x 16k, 2,048 x 32k;
//   layouts: players uniform over +-27,648, all within 424 units of each
//   other, and an eighth of the players in one hotspot. Outside "near" a car
//   stands within a 280-unit square around its owner's player: the engine
//   collects what no client has in scope, and cars placed anywhere would
//   leave the world in the first passes. Up to 128 clients the server is
//   in legacy Tandem mode with 16-bit ids; above, in big mode.
//   A client keeps a frame state per pass for 650 passes (no acknowledgement
//   frees one without automatic resend), each naming every entity in its
//   scope: the layouts that put thousands of entities in hundreds of scopes
//   would hold tens of GiB, so "near" runs at 32 x 1k only and "hotspot" up
//   to 128 x 8k.
//   Between two passes every client sends syncs that move an eighth of its
//   entities (not timed); passes start every 24 ms, the pass period.
//
//   Per case: p50, p99 and max of the pass and of its stages (grid,
//   ownership, collection, relevancy, per-client tick), of LZ4 (the pass's
//   frames decompressed and compressed again, summed over threads, in every
//   20th pass, which gives no other figure), allocations and packets per pass, bytes per client per
//   pass, frame-state memory per client at the end and the bytes each
//   entity made takes (its pooled record and the heap it made, without the
//   pools' blocks).
//   Peer, same run: PeerScopeWalk, one 2D distance test of every entity
//   against the player of each client the pass serves (the least any
//   relevancy can do), timed before each pass while the task pool sleeps;
//   the pass is reported as a ratio to it.
//
//   Targets: p99 pass <= 8 ms at 128 x 8,192; <= 24 ms at 2,048 x 32,768;
//   an empty pass < 50 us (peer: an empty parallel loop); no allocation per
//   pass after warm-up except each packet's own.
//
//   A case that would need more memory than the machine has free is left
//   out, with a line that says so.
//
//   The same source builds a benchmark per game (BenchGame.h): gta5's and
//   rdr3's run side by side in one bench/run.sh. The rdr3 wire's 13-bit
//   object ids end at 8,191, so its biggest legacy case has one car less.
//
//   Closing note: per case of the recorded table (128 x 8k both layouts,
//   2,048 x 32k), the pass p99, the pass / PeerScopeWalk ratio and the bytes
//   per entity beside the figures recorded before the trees and the pass
//   were made lean, as "table row" lines; bench/stategta5/world-tick-table.sh
//   sets the two games' rows side by side.
//
//   Arguments: [case filter...] (each a part of a case name; a case runs
//   when any matches); QUOVAN_BENCH_PASSES sets the passes per case (2,000).

#include "BenchGame.h"
#include "PeerScopeWalk.h"
#include "StateTestSupport.h"

#include "core/GameModeFlags.h"
#include "NameHash.h"
#include "stateengine/src/core/ServerGameState.h"
#include "stateengine/src/core/GameStateClientData.h"
#include "stateengine/src/tick/FrameStateRing.h"
#include "stateengine/src/records/SyncEntityState.h"

#include <lz4.h>
#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>

namespace
{
// Counted only while a pass runs.
std::atomic<bool> g_countAllocations{false};
std::atomic<uint64_t> g_allocations{0};
}

void* operator new(size_t size)
{
	if (g_countAllocations.load(std::memory_order_relaxed))
	{
		g_allocations.fetch_add(1, std::memory_order_relaxed);
	}
	if (void* memory = std::malloc(size ? size : 1))
	{
		return memory;
	}
	throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory) noexcept
{
	std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, size_t) noexcept
{
	std::free(memory);
}

// The pools take their blocks through the aligned form. A block holds
// thousands of entries and the pools never give one back, so the heap a
// world adds counts blocks a former case left or that are mostly empty: the
// bytes of these blocks are kept apart from it. A pass counts these
// allocations as well.
namespace
{
std::atomic<uint64_t> g_poolBlockBytes{0};
}

void* operator new(size_t size, std::align_val_t alignment)
{
	g_poolBlockBytes.fetch_add(size, std::memory_order_relaxed);
	if (g_countAllocations.load(std::memory_order_relaxed))
	{
		g_allocations.fetch_add(1, std::memory_order_relaxed);
	}
	size_t align = size_t(alignment);
	if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align))
	{
		return memory;
	}
	throw std::bad_alloc();
}

[[gnu::noinline]] void operator delete(void* memory, std::align_val_t) noexcept
{
	std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, size_t, std::align_val_t) noexcept
{
	std::free(memory);
}

namespace
{
using Clock = std::chrono::steady_clock;

constexpr size_t kMaxSlots = 2049;
constexpr int kMovePhases = 8;
constexpr int kWarmUpPasses = 50;
constexpr int kLz4SampleEvery = 20;
// Players who leave after the passes, each drop timed on its own.
constexpr int kTimedDrops = 8;
constexpr auto kPassPeriod = std::chrono::milliseconds(24);
constexpr float kWorldHalf = 27648.0f;

// The counting transport: bytes per slot and packets of the pass; the
// packets themselves only in sampled passes. Written by the task-pool
// threads of the per-client tick.
struct Transport
{
	std::atomic<uint64_t> bytes[kMaxSlots] = {};
	std::atomic<uint64_t> packets{0};
	std::atomic<bool> keep{false};
	// Guards kept.
	std::mutex keptMutex;
	std::vector<std::vector<uint8_t>> kept;
};

Transport g_transport;

void CountSent(ky::Client* client, int, const net::Buffer& buffer, NetPacketType)
{
	if (client->HasSlotId() && client->GetSlotId() < kMaxSlots)
	{
		g_transport.bytes[client->GetSlotId()].fetch_add(buffer.GetCurOffset(), std::memory_order_relaxed);
	}
	g_transport.packets.fetch_add(1, std::memory_order_relaxed);
	if (g_transport.keep.load(std::memory_order_relaxed))
	{
		std::lock_guard lock(g_transport.keptMutex);
		g_transport.kept.emplace_back(buffer.GetBuffer(), buffer.GetBuffer() + buffer.GetCurOffset());
	}
}

// MemAvailable of /proc/meminfo.
uint64_t AvailableBytes()
{
	std::ifstream meminfo("/proc/meminfo");
	std::string key;
	uint64_t kib = 0;
	while (meminfo >> key >> kib)
	{
		if (key == "MemAvailable:")
		{
			return kib * 1024;
		}
		meminfo.ignore(64, '\n');
	}
	return 0;
}

// What the heap holds in use: unlike the resident size it does not miss
// what a case makes in memory an earlier case freed.
uint64_t HeapBytesInUse()
{
	const struct mallinfo2 heap = mallinfo2();
	return uint64_t(heap.uordblks) + uint64_t(heap.hblkhd);
}

struct Figures
{
	std::vector<double> values;

	void Add(double value) { values.push_back(value); }

	double At(double fraction)
	{
		if (values.empty())
		{
			return 0.0;
		}
		std::sort(values.begin(), values.end());
		size_t index = std::min(values.size() - 1, size_t(double(values.size()) * fraction));
		return values[index];
	}

	double P50() { return At(0.5); }
	double P99() { return At(0.99); }
	double Max() { return At(1.0); }
};

enum class Layout
{
	Uniform,
	Near,
	Hotspot,
};

struct Case
{
	int clients;
	int entities;
	Layout layout;
	// The p99 target of the pass in ms, 0 for none.
	double targetMs;
};

const char* LayoutName(Layout layout)
{
	switch (layout)
	{
		case Layout::Uniform:
			return "uniform";
		case Layout::Near:
			return "near";
		case Layout::Hotspot:
			return "hotspot";
	}
	return "?";
}

std::string CaseName(const Case& c)
{
	return std::to_string(c.clients) + "x" + std::to_string(c.entities) + "/" + LayoutName(c.layout);
}

using Position = peer::Position;

// Any two points of a 280-unit square are within 396 units, inside the
// 424 of the culling radius.
Position Near(Position centre, std::mt19937& random)
{
	std::uniform_real_distribution<float> spot(-140.0f, 140.0f);
	return {centre.x + spot(random), centre.y + spot(random)};
}

Position PlacePlayer(Layout layout, std::mt19937& random)
{
	std::uniform_real_distribution<float> world(-kWorldHalf, kWorldHalf);
	switch (layout)
	{
		case Layout::Uniform:
			return {world(random), world(random)};
		case Layout::Near:
			return Near({0.0f, 0.0f}, random);
		case Layout::Hotspot:
			if (random() % 8 == 0)
			{
				return Near({2000.0f, 2000.0f}, random);
			}
			return {world(random), world(random)};
	}
	return {};
}

// A car stays in its owner's scope: near the owner's player, or in the one
// spot of "near".
Position PlaceCar(Layout layout, Position owner, std::mt19937& random)
{
	return layout == Layout::Near ? Near({0.0f, 0.0f}, random) : Near(owner, random);
}

// The engine with its clients and entities: client c owns its player (id
// c + 1) and every car whose id is c + 1 modulo the client count.
class World
{
public:
	explicit World(const Case& c) : m_case(c)
	{
		const bool big = c.clients > 128;
		if (big)
		{
			instance = new state_test::TestInstance({{"tandem", "on"}});
		}
		else
		{
			instance = new state_test::TestInstance({{"tandem", "legacy"}, {"tandem_enableBeyond", "true"}});
		}
		instance->AddRef();
		instance->Create();
		engine = instance->Engine();
		engine->links.hasLivePeer = [](const ky::ClientRef&) { return true; };
		for (int i = 0; i < c.clients; ++i)
		{
			clients.push_back(state_test::MakeClient(*instance, uint32_t(i), "c"));
			clients.back()->SetNetworkMetricsSendCallback(&CountSent);
		}

		std::mt19937 random(31);
		positions.resize(size_t(c.entities) + 1);
		for (int id = 1; id <= c.entities; ++id)
		{
			positions[size_t(id)] = id <= c.clients ? PlacePlayer(c.layout, random)
			                                        : PlaceCar(c.layout, positions[size_t(OwnerOf(id))], random);
		}
		const uint64_t heapBefore = HeapBytesInUse();
		const uint64_t poolBlocksBefore = g_poolBlockBytes.load();
		for (int owner = 0; owner < c.clients; ++owner)
		{
			sync_test::Bits bits;
			bits.u(3, 5).u(32, 1000);
			for (int id = owner + 1; id <= c.entities; id += c.clients)
			{
				const uint32_t type = id <= c.clients ? bench_game::kPlayerType : bench_game::kCarType;
				state_test::Create(bits, uint16_t(id), uint16_t(id), 0, type);
				state_test::Sync(bits, uint16_t(id), uint16_t(id), Body(id, 0.0f));
			}
			engine->ParseClonePacket(clients[size_t(owner)], state_test::Bytes(bits));
		}
		const uint64_t poolBlocks = g_poolBlockBytes.load() - poolBlocksBefore;
		heapBytesPerEntity = double(HeapBytesInUse() - heapBefore - poolBlocks) / double(c.entities);

		// Per client and phase, the syncs that move its entities of that
		// phase by one unit, and back.
		moves.resize(size_t(c.clients) * kMovePhases * 2);
		for (int owner = 0; owner < c.clients; ++owner)
		{
			for (int phase = 0; phase < kMovePhases * 2; ++phase)
			{
				sync_test::Bits bits;
				bits.u(3, 5).u(32, uint32_t(2000 + phase));
				for (int id = owner + 1; id <= c.entities; id += c.clients)
				{
					if (id % kMovePhases == phase % kMovePhases)
					{
						state_test::Sync(bits, uint16_t(id), uint16_t(id), Body(id, phase < kMovePhases ? 1.0f : 0.0f));
					}
				}
				moves[size_t(owner) * kMovePhases * 2 + size_t(phase)] = state_test::Bytes(bits);
			}
		}
		// Making the biggest worlds takes longer than an owner may stay
		// silent in big mode: without one fresh sync of every entity before
		// the first pass, the passes would time a migration storm (the fake
		// clients go on syncing only what they first owned) rather than the
		// steady state. The phases that move back leave every entity where
		// it was made.
		for (int phase = kMovePhases; phase < kMovePhases * 2; ++phase)
		{
			Move(phase);
		}
	}

	// The player id of the client that made the entity.
	int OwnerOf(int id) const { return (id - 1) % m_case.clients + 1; }

	~World()
	{
		clients.clear();
		instance->Release();
	}

	// The syncs clients send between passes.
	void Move(int pass)
	{
		const size_t phase = size_t(pass % (kMovePhases * 2));
		for (size_t owner = 0; owner < clients.size(); ++owner)
		{
			engine->ParseClonePacket(clients[owner], moves[owner * kMovePhases * 2 + phase]);
		}
	}

	std::vector<uint8_t> Body(int id, float shift) const
	{
		const Position& at = positions[size_t(id)];
		return id <= m_case.clients ? bench_game::PlayerPositionBody(at.x + shift, at.y)
		                            : bench_game::CarPositionBody(at.x + shift, at.y);
	}

	state_test::TestInstance* instance = nullptr;
	ky::ServerGameState* engine = nullptr;
	std::vector<ky::ClientRef> clients;
	// By object id; players first.
	std::vector<Position> positions;
	std::vector<std::vector<uint8_t>> moves;
	// Outside the pools' blocks, so without the pooled record itself.
	double heapBytesPerEntity = 0.0;

private:
	Case m_case;
};

// One working pass of the engine, timed; allocations counted.
double TimedPass(ky::ServerGameState& engine, uint64_t& allocations)
{
	const uint64_t frame = engine.worldFrame.load();
	g_allocations = 0;
	g_countAllocations = true;
	const auto start = Clock::now();
	while (engine.worldFrame.load() == frame)
	{
		engine.Tick();
	}
	const auto end = Clock::now();
	g_countAllocations = false;
	allocations = g_allocations.load();
	return std::chrono::duration<double, std::milli>(end - start).count();
}

// The frames of entity data; the transport keeps the other messages too.
constexpr uint32_t kPackedClones = ky::HashName("msgPackedClones", ky::NameCase::AsWritten);

// The LZ4 share of the kept frames: each decompressed, then compressed again
// on this thread as the server compresses them, each an independent block
// from a stream state that is reset fast; ms.
double RecompressKept()
{
	std::vector<std::vector<uint8_t>> kept;
	{
		std::lock_guard lock(g_transport.keptMutex);
		kept.swap(g_transport.kept);
	}
	std::vector<char> raw(16384);
	std::vector<char> packed(size_t(LZ4_compressBound(16384)));
	auto stream = std::make_unique<LZ4_stream_t>();
	LZ4_initStream(stream.get(), sizeof(LZ4_stream_t));
	double total = 0.0;
	for (const auto& packet : kept)
	{
		uint32_t messageType = 0;
		if (packet.size() > 12)
		{
			std::memcpy(&messageType, packet.data(), sizeof(messageType));
		}
		if (messageType != kPackedClones)
		{
			continue;
		}
		int n = LZ4_decompress_safe(reinterpret_cast<const char*>(packet.data() + 12), raw.data(),
		                            int(packet.size() - 12), int(raw.size()));
		if (n <= 0)
		{
			std::fprintf(stderr, "a kept frame does not decompress on its own\n");
			continue;
		}
		const auto start = Clock::now();
		LZ4_resetStream_fast(stream.get());
		int written = LZ4_compress_fast_continue(stream.get(), raw.data(), packed.data(), n, int(packed.size()), 1);
		total += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
		if (written <= 0)
		{
			std::fprintf(stderr, "LZ4 failed to compress a frame again\n");
		}
	}
	return total;
}

struct FrameMemory
{
	double meanBytes = 0.0;
	double maxBytes = 0.0;
	double meanFrames = 0.0;
};

// The frame states every client holds: the slots of its ring and the room
// their vectors keep.
FrameMemory MeasureFrameStates(World& world)
{
	FrameMemory memory;
	for (const auto& client : world.clients)
	{
		auto data = world.engine->GetClientDataLocked(client);
		const double bytes = double(data->frameStates.MemoryBytes());
		memory.meanBytes += bytes;
		memory.maxBytes = std::max(memory.maxBytes, bytes);
		memory.meanFrames += double(data->frameStates.size());
	}
	memory.meanBytes /= double(world.clients.size());
	memory.meanFrames /= double(world.clients.size());
	return memory;
}

// The figures of one case for the closing note.
struct CaseResult
{
	std::string name;
	double passP99 = 0.0;
	double peerRatio = 0.0;
	double bytesPerEntity = 0.0;
	// Why the case did not run; empty when it ran.
	std::string leftOut;
};

std::vector<CaseResult> g_results;

// Recorded before the rdr3 node buffers took each class's own size and the
// pass was made lean: 600 passes after 50 of warm-up, 8 task-pool threads,
// one run each on a quiet 15-core machine. 0: nothing recorded.
struct RecordedFigures
{
	const char* game;
	const char* caseName;
	double passP99;
	double peerRatio;
	double bytesPerEntity;
};

constexpr RecordedFigures kRecorded[] = {
	{"gta5", "128x8192/uniform", 7.06, 37.6, 7484},
	{"gta5", "128x8192/hotspot", 8.97, 0, 7461},
	{"gta5", "2048x32768/uniform", 0, 0, 0},
	{"rdr3", "128x8192/uniform", 10.49, 0, 36444},
	{"rdr3", "128x8192/hotspot", 11.72, 0, 36419},
	{"rdr3", "2048x32768/uniform", 0, 0, 0},
};

std::string Recorded(double value, const char* format)
{
	if (value == 0)
	{
		return "-";
	}
	char text[32];
	std::snprintf(text, sizeof(text), format, value);
	return text;
}

// One line per recorded case, run or not: "table row <game> <case>: ...".
void PrintClosingNote()
{
	std::printf("closing note (%s): recorded before -> this run\n", bench_game::kName);
	for (const RecordedFigures& recorded : kRecorded)
	{
		if (std::strcmp(recorded.game, bench_game::kName) != 0)
		{
			continue;
		}
		auto ran = std::find_if(g_results.begin(), g_results.end(),
		                        [&](const CaseResult& result) { return result.name == recorded.caseName; });
		std::printf("  table row %s %s: pass p99 %s -> ", recorded.game, recorded.caseName,
		            Recorded(recorded.passP99, "%.2f").c_str());
		if (ran == g_results.end() || !ran->leftOut.empty())
		{
			std::printf("not run; pass / PeerScopeWalk (p50) - -> -; bytes per entity - -> -; %s\n",
			            ran == g_results.end() ? "not asked for" : ran->leftOut.c_str());
			continue;
		}
		std::printf("%.2f ms; pass / PeerScopeWalk (p50) %s -> %.1f; bytes per entity %s -> %.0f\n", ran->passP99,
		            Recorded(recorded.peerRatio, "%.1f").c_str(), ran->peerRatio,
		            Recorded(recorded.bytesPerEntity, "%.0f").c_str(), ran->bytesPerEntity);
	}
	std::printf("\n");
}

void PrintRow(const char* what, Figures& figures, const char* unit = "ms")
{
	std::printf("  %-28s %10.3f %10.3f %10.3f %s\n", what, figures.P50(), figures.P99(), figures.Max(), unit);
}

// What a case holds at its peak, from the figures of the smaller cases:
// about 50 KB per entity and 650 frame states of about 1 KB per client.
uint64_t EstimatedBytes(const Case& c)
{
	return uint64_t(c.entities) * 50000 + uint64_t(c.clients) * 650 * 1024;
}

void RunCase(const Case& asked, int passes)
{
	// A game whose wire never widens object ids has 8,191 of them: a case
	// one car over runs with one car less, a bigger one is left out.
	Case c = asked;
	if (!ky::game::Traits::kLengthHackAllowed)
	{
		const int highest = int(ky::HighestGrantableObjectId());
		if (c.entities - highest > c.entities / 100)
		{
			std::printf("%s: left out, the game's object ids end at %d\n\n", CaseName(c).c_str(), highest);
			g_results.push_back({CaseName(asked), 0, 0, 0, "the game's object ids end at " + std::to_string(highest)});
			std::fflush(stdout);
			return;
		}
		c.entities = std::min(c.entities, highest);
	}
	// The machine is shared: a case that would not fit in what is free is
	// left out rather than pushing other processes out of memory.
	const uint64_t needed = EstimatedBytes(c) + EstimatedBytes(c) / 2;
	if (needed > AvailableBytes())
	{
		std::printf("%s: left out, it needs about %.1f GiB and %.1f GiB are available\n\n", CaseName(c).c_str(),
		            double(needed) / double(1 << 30), double(AvailableBytes()) / double(1 << 30));
		g_results.push_back({CaseName(asked), 0, 0, 0, "too little memory free"});
		std::fflush(stdout);
		return;
	}
	World world(c);
	ky::ServerGameState& engine = *world.engine;
	ky::ServerGameState::PassStageClock clock;
	engine.stageClock = &clock;
	const int served = (c.clients > 128 ? 8 : 16);

	Figures pass, grid, ownership, collection, relevancy, clients, lz4, allocations, lastQuarterAllocations, packets,
	    peer;
	double bytes = 0.0;
	const auto begin = Clock::now();
	for (int i = 0; i < kWarmUpPasses + passes; ++i)
	{
		const bool measured = i >= kWarmUpPasses;
		const bool sampled = measured && i % kLz4SampleEvery == 0;
		// The peer runs first, while the task pool sleeps: right after a
		// pass, threads of the pool still spinning for work share the
		// machine with it, which once doubled its time in one run and not
		// in the next.
		const double peerMs = peer::PeerScopeWalk(world.positions, int(world.clients.size()), served, i);
		world.Move(i);
		clock = {};
		for (auto& counter : g_transport.bytes)
		{
			counter.store(0, std::memory_order_relaxed);
		}
		g_transport.packets = 0;
		g_transport.keep = sampled;
		uint64_t allocated = 0;
		const double ms = TimedPass(engine, allocated);
		g_transport.keep = false;
		if (sampled)
		{
			// The copies of the frames cost time of their own: a sampled
			// pass gives only the LZ4 figure.
			lz4.Add(RecompressKept());
		}
		else if (measured)
		{
			pass.Add(ms);
			grid.Add(double(clock.grid) / 1e6);
			ownership.Add(double(clock.ownership) / 1e6);
			collection.Add(double(clock.collection) / 1e6);
			relevancy.Add(double(clock.relevancy) / 1e6);
			clients.Add(double(clock.clients) / 1e6);
			allocations.Add(double(allocated));
			if (i >= kWarmUpPasses + passes * 3 / 4)
			{
				lastQuarterAllocations.Add(double(allocated));
			}
			packets.Add(double(g_transport.packets.load()));
			for (int slot = 0; slot < c.clients; ++slot)
			{
				bytes += double(g_transport.bytes[slot].load());
			}
			peer.Add(peerMs);
		}
		std::this_thread::sleep_until(begin + kPassPeriod * (i + 1));
	}
	engine.stageClock = nullptr;
	FrameMemory frames = MeasureFrameStates(world);
	// The engine collects what no client has in scope, and hands an entity
	// over when its owner goes silent or away: the clients go on syncing
	// what they made, so both counts say whether the passes timed the world
	// that was made.
	int alive = 0;
	int handedOver = 0;
	for (int id = 1; id <= c.entities; ++id)
	{
		if (auto entity = engine.GetEntityByObjectId(uint32_t(id)))
		{
			++alive;
			auto owner = entity->GetOwner();
			handedOver += owner.get() != world.clients[size_t(world.OwnerOf(id) - 1)].get() ? 1 : 0;
		}
	}

	// A player leaving: its drop runs on the sync thread between passes, so
	// what it takes, the next pass waits. Clients spread over the slots,
	// each after the last one's drop has settled.
	Figures drops;
	for (int k = 0; k < kTimedDrops; ++k)
	{
		const ky::ClientRef& leaving = world.clients[size_t(k * c.clients / kTimedDrops)];
		const auto start = Clock::now();
		engine.HandleClientDrop(leaving, leaving->GetNetId(), leaving->GetSlotId());
		drops.Add(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
	}

	std::printf("%s: %s, %d passes after %d of warm-up\n", CaseName(c).c_str(),
	            c.clients > 128                       ? "big mode"
	            : ky::HighestGrantableObjectId() > 8191 ? "legacy, 16-bit ids"
	                                                    : "legacy, 13-bit ids", passes, kWarmUpPasses);
	std::printf("  %-28s %10s %10s %10s\n", "", "p50", "p99", "max");
	PrintRow("grid", grid);
	PrintRow("ownership", ownership);
	PrintRow("collection", collection);
	PrintRow("relevancy", relevancy);
	PrintRow("per-client tick", clients);
	PrintRow("LZ4 (summed over threads)", lz4);
	PrintRow("pass", pass);
	PrintRow("PeerScopeWalk", peer);
	PrintRow("a client's drop", drops);
	PrintRow("allocations per pass", allocations, "");
	// A client's frame states grow for 650 passes before their nodes are
	// reused.
	PrintRow("  in the last quarter", lastQuarterAllocations, "");
	PrintRow("packets per pass", packets, "");
	const double p99 = pass.P99();
	std::printf("  pass / PeerScopeWalk (p50): %.2f\n", pass.P50() / std::max(peer.P50(), 1e-6));
	if (c.targetMs > 0)
	{
		std::printf("  target p99 <= %.0f ms: %s (%.3f ms)\n", c.targetMs, p99 <= c.targetMs ? "met" : "NOT met", p99);
	}
	std::printf("  bytes per client per pass: %.1f\n", bytes / double(pass.values.size()) / double(c.clients));
	std::printf("  frame states per client at the end: %.0f, %.1f KiB mean, %.1f KiB max\n", frames.meanFrames,
	            frames.meanBytes / 1024.0, frames.maxBytes / 1024.0);
	std::printf("  entities in the world at the end: %d of %d made, %d of them with another owner\n", alive,
	            c.entities, handedOver);
	// The record sits in its pool's block; what it points at (frame slots,
	// tree, tables) is heap.
	const size_t recordBytes = sizeof(ky::sync::SyncEntityState);
	// Under the asked case's name: a game whose ids end early runs the
	// 128 x 8,192 cases with one car less.
	g_results.push_back({CaseName(asked), p99, pass.P50() / std::max(peer.P50(), 1e-6),
	                     double(recordBytes) + world.heapBytesPerEntity, ""});
	std::printf("  bytes per entity: %.0f: its pooled record %zu, the heap it made (frame slots, tree, tables) %.0f; a "
	            "bucket's world grid: %zu bytes\n\n",
	            double(recordBytes) + world.heapBytesPerEntity, recordBytes, world.heapBytesPerEntity,
	            sizeof(ky::WorldGrid));
	std::fflush(stdout);
}

void RunEmptyPass(int passes)
{
	auto* instance = new state_test::TestInstance({{"tandem", "legacy"}});
	instance->AddRef();
	instance->Create();
	ky::ServerGameState& engine = *instance->Engine();
	Figures pass, allocations, peer;
	for (int i = 0; i < kWarmUpPasses + passes; ++i)
	{
		uint64_t allocated = 0;
		const double ms = TimedPass(engine, allocated);
		const auto start = Clock::now();
		tbb::parallel_for(tbb::blocked_range<size_t>(0, 0, 1), [](const tbb::blocked_range<size_t>&) {},
		                  tbb::auto_partitioner());
		const double peerMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
		if (i >= kWarmUpPasses)
		{
			pass.Add(ms * 1000.0);
			allocations.Add(double(allocated));
			peer.Add(peerMs * 1000.0);
		}
	}
	std::printf("empty pass: no clients, no entities, %d passes\n", passes);
	std::printf("  %-28s %10s %10s %10s\n", "", "p50", "p99", "max");
	PrintRow("pass", pass, "us");
	PrintRow("PeerEmptyParallelFor", peer, "us");
	PrintRow("allocations per pass", allocations, "");
	std::printf("  target p99 < 50 us: %s\n\n", pass.P99() < 50.0 ? "met" : "NOT met");
	instance->Release();
}
}

int main(int argc, char** argv)
{
	bench_game::SelectGame();
	state_test::PrepareEngineLibraries();
	tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
	const std::vector<std::string> filters(argv + 1, argv + argc);
	auto wanted = [&filters](const std::string& name) {
		return filters.empty() || std::any_of(filters.begin(), filters.end(), [&](const std::string& filter) {
			       return name.find(filter) != std::string::npos;
		       });
	};
	const char* passText = std::getenv("QUOVAN_BENCH_PASSES");
	const int passes = passText ? std::max(1, std::atoi(passText)) : 2000;

	if (filters.empty() || std::any_of(filters.begin(), filters.end(), [](const std::string& filter) {
		    return std::string("empty").find(filter) != std::string::npos;
	    }))
	{
		RunEmptyPass(passes);
	}
	const Case cases[] = {
		{32, 1024, Layout::Uniform, 0},   {32, 1024, Layout::Near, 0},     {32, 1024, Layout::Hotspot, 0},
		{128, 8192, Layout::Uniform, 8},  {128, 8192, Layout::Hotspot, 8}, {512, 16384, Layout::Uniform, 0},
		{2048, 32768, Layout::Uniform, 24},
	};
	for (const Case& c : cases)
	{
		if (wanted(CaseName(c)))
		{
			RunCase(c, passes);
		}
	}
	PrintClosingNote();
	return 0;
}
