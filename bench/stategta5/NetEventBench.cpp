// The relay of network game events and the records' parse and serialize,
// each beside a peer measured in the same run.
//
//   RelayForwarded/<targets>: a msgNetGameEvent of a kind forwarded at once
//     (kind 0) to 1 or 8 targets, handled as svSync handles it; items/s =
//     events per second. Target: 200,000 or more with 8 targets.
//   RelayScriptEvent: a give-weapon event to 8 targets: the parse, the hop
//     (inline here: no game server), the script event with its payload, the
//     sends.
//   PeerSends/<targets>: the floor of both: the same message built once and
//     handed to the same clients' SendPacket, without reading or deciding
//     anything.
//   Counter allocs: heap allocations per event. Forwarding allocates
//     nothing per target when RelayForwarded/8 counts as many as /1.
//   Record/WeaponDamage and Record/GiveWeapon: parse and serialize of one
//     body. Target: the weapon-damage record under 2 us.
//   PeerMsgpack/WeaponDamage: the same 33 keys packed from a plain struct
//     by hand-written code, the cost that the tables add to.
//   Record/Rdr3WeaponDamage and Record/Rdr3Explosion: the rdr3 records'
//     longest paths (45 and 35 keys; every bit set, so every optional field
//     is read) through the same parser and serializer.

#include "CountingAllocator.h"
#include "StateTestSupport.h"

#include "core/GameModeFlags.h"
#include "NameHash.h"
#include "stateengine/src/events/NetEventRecords.h"
#include "stateengine/src/events/NetGameEvents.h"
#include "stateengine/src/events/Rdr3NetEventRecords.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

namespace
{
constexpr int kTargets = 8;

struct Room
{
	Room()
	{
		instance = new state_test::TestInstance({{"tandem", "legacy"}});
		instance->AddRef();
		instance->Create();
		engine = instance->Engine();
		clients = instance->GetComponent<ky::ClientRegistry>().GetRef();
		for (int c = 0; c <= kTargets; ++c)
		{
			ky::ClientRef client = state_test::MakeClient(*instance, uint32_t(c), "bench");
			// The benchmark keeps no sent packets.
			client->SetNetworkMetricsSendCallback(nullptr);
			members.push_back(client);
		}
	}

	net::Buffer Message(uint16_t eventType, const std::vector<uint8_t>& data, int targets = kTargets) const
	{
		net::Buffer buffer;
		buffer.Write<uint32_t>(ky::HashName("msgNetGameEvent", ky::NameCase::AsWritten));
		buffer.Write<uint8_t>(uint8_t(targets));
		for (int c = 1; c <= targets; ++c)
		{
			buffer.Write<uint16_t>(uint16_t(members[size_t(c)]->GetNetId()));
		}
		buffer.Write<uint16_t>(1);
		buffer.Write<uint8_t>(0);
		buffer.Write<uint16_t>(eventType);
		buffer.Write<uint16_t>(uint16_t(data.size()));
		buffer.Write(data.data(), data.size());
		return buffer;
	}

	state_test::TestInstance* instance = nullptr;
	ky::ServerGameState* engine = nullptr;
	ky::ClientRegistry* clients = nullptr;
	std::vector<ky::ClientRef> members;
};

Room& TheRoom()
{
	static Room room;
	return room;
}

std::vector<uint8_t> GiveWeaponBody()
{
	return state_test::Bytes(sync_test::Bits().u(13, 5).u(32, 0xF4A0EF99).b(1).u(15, 5).b(1));
}

// Every field of the largest record present.
std::vector<uint8_t> WeaponDamageBody()
{
	sync_test::Bits bits;
	bits.u(2, 1).u(32, 0xA3CE52FD).b(1).b(1).b(1).b(1).u(21, 0x1FFFFF).b(1).u(32, 1).u(16, 2).u(32, 3).u(14, 100);
	bits.b(1).s(16, 1000).s(16, -1000).s(16, 5).u(13, 12).u(13, 7).s(16, 2000).s(16, 3).s(16, -1);
	bits.b(1).u(4, 3).u(4, 2).b(1).b(1).s(16, 100).s(16, 7).s(16, 9);
	return state_test::Bytes(bits);
}

void CountEvents(benchmark::State& state, uint64_t allocationsBefore)
{
	state.SetItemsProcessed(state.iterations());
	state.counters["allocs"] = double(bench::Allocations() - allocationsBefore) / double(state.iterations());
}

void Relay(benchmark::State& state, uint16_t eventType, const std::vector<uint8_t>& data, int targets)
{
	Room& room = TheRoom();
	const net::Buffer message = room.Message(eventType, data, targets);
	const uint64_t before = bench::Allocations();
	for (auto _ : state)
	{
		net::Buffer copy = message;
		copy.Seek(4);
		ky::HandleNetGameEventPacket(*room.engine, room.clients, room.members[0], copy);
	}
	CountEvents(state, before);
}

void RelayForwarded(benchmark::State& state)
{
	Relay(state, 0, {1, 2, 3, 4}, int(state.range(0)));
}

void RelayScriptEvent(benchmark::State& state)
{
	Relay(state, 12, GiveWeaponBody(), kTargets);
}

void PeerSends(benchmark::State& state)
{
	Room& room = TheRoom();
	const int targets = int(state.range(0));
	const net::Buffer message = room.Message(0, {1, 2, 3, 4}, targets);
	const uint64_t before = bench::Allocations();
	for (auto _ : state)
	{
		net::Buffer out;
		out.Write<uint32_t>(ky::HashName("msgNetGameEvent", ky::NameCase::AsWritten));
		out.Write<uint16_t>(uint16_t(room.members[0]->GetNetId()));
		out.Write(message.GetBuffer() + 5 + 2 * targets, message.GetLength() - 5 - 2 * targets);
		for (int c = 1; c <= targets; ++c)
		{
			room.members[size_t(c)]->SendPacket(1, out, NetPacketType_Reliable);
		}
	}
	CountEvents(state, before);
}

void Record(benchmark::State& state, const ky::netevent::Format& format, const std::vector<uint8_t>& body)
{
	for (auto _ : state)
	{
		ky::NetEventBitReader reader(body.data(), body.size());
		ky::netevent::Record record;
		ky::netevent::Parse(format, reader, record);
		msgpack::sbuffer buffer(8192);
		msgpack::packer packer(buffer);
		ky::netevent::Serialize(format, record, packer);
		benchmark::DoNotOptimize(buffer.data());
	}
}

void RecordWeaponDamage(benchmark::State& state)
{
	Record(state, ky::netevent::kWeaponDamageEvent, WeaponDamageBody());
}

void RecordGiveWeapon(benchmark::State& state)
{
	Record(state, ky::netevent::kGiveWeaponEvent, GiveWeaponBody());
}

// 64 bytes of set bits: longer than either rdr3 record's longest path.
const std::vector<uint8_t> kAllSet(64, 0xFF);

void RecordRdr3WeaponDamage(benchmark::State& state)
{
	Record(state, ky::netevent::rdr3::kWeaponDamageEvent, kAllSet);
}

void RecordRdr3Explosion(benchmark::State& state)
{
	Record(state, ky::netevent::rdr3::kExplosionEvent, kAllSet);
}

void PeerMsgpackWeaponDamage(benchmark::State& state)
{
	static const char* const kKeys[] = {
		"damageType", "weaponType", "overrideDefaultDamage", "hitEntityWeapon", "hitWeaponAmmoAttachment",
		"silenced", "damageFlags", "hasActionResult", "actionResultName", "actionResultId", "f104",
		"weaponDamage", "isNetTargetPos", "localPosX", "localPosY", "localPosZ", "f112", "damageTime",
		"willKill", "f120", "hasVehicleData", "f112_1", "parentGlobalId", "hitGlobalId", "tyreIndex",
		"suspensionIndex", "hitComponent", "f133", "hasImpactDir", "impactDirX", "impactDirY", "impactDirZ",
	};
	uint32_t values[32];
	for (int i = 0; i < 32; ++i)
	{
		values[i] = uint32_t(i * 7919);
	}
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(values);
		msgpack::sbuffer buffer(8192);
		msgpack::packer packer(buffer);
		packer.pack_map(33);
		for (int i = 0; i < 32; ++i)
		{
			packer.pack(kKeys[i]);
			packer.pack_uint32(values[i]);
		}
		packer.pack("hitGlobalIds");
		packer.pack_array(1);
		packer.pack_uint16(7);
		benchmark::DoNotOptimize(buffer.data());
	}
}

const bool g_registered = [] {
	state_test::PrepareEngineLibraries();
	benchmark::RegisterBenchmark("RelayForwarded", RelayForwarded)->Arg(1)->Arg(kTargets);
	benchmark::RegisterBenchmark("RelayScriptEvent", RelayScriptEvent);
	benchmark::RegisterBenchmark("PeerSends", PeerSends)->Arg(1)->Arg(kTargets);
	benchmark::RegisterBenchmark("Record/WeaponDamage", RecordWeaponDamage);
	benchmark::RegisterBenchmark("Record/GiveWeapon", RecordGiveWeapon);
	benchmark::RegisterBenchmark("PeerMsgpack/WeaponDamage", PeerMsgpackWeaponDamage);
	benchmark::RegisterBenchmark("Record/Rdr3WeaponDamage", RecordRdr3WeaponDamage);
	benchmark::RegisterBenchmark("Record/Rdr3Explosion", RecordRdr3Explosion);
	return true;
}();
}

BENCHMARK_MAIN();
