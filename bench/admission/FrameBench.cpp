// The main frame over 128 connected clients, side by side in one run:
//   - with nothing changed (no client's msgFrame due): time per frame and
//     the packets it builds, against
//   - the same frame when every client's msgFrame is due (128 packets), and
//   - the same frame with no clients at all.
// The frames run on svMain, as the loop runs them, inside one task.

#include "BareInstance.h"
#include "clients/ClientRegistry.h"
#include "core/GameServer.h"
#include "core/GameServerComms.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int kClients = 128;
constexpr int kCycles = 40;
constexpr int kIdleFramesPerCycle = 200;

// Every peer is alive with a ping of 20 ms; sends are counted.
class AlivePeersBackend final : public ky::GameServerDevUved
{
public:
	void Process() override {}

	void GetPeer(int32_t id, ky::NetPeerStorage& storage) override
	{
		struct AlivePeer final : ky::NetPeerBase
		{
			explicit AlivePeer(int32_t id) : id(id) {}
			int32_t GetId() override { return id; }
			int32_t GetPing() override { return 20; }
			int32_t GetPingVariance() override { return 0; }
			net::PeerAddress GetAddress() override { return {}; }
			void OnConnectAccepted() override {}
			int32_t id;
		};
		storage.Construct<AlivePeer>(id);
	}

	void ResetPeer(int32_t) override {}

	void SendPacket(int32_t, int32_t, const net::Buffer&, NetPacketType) override
	{
		sent.fetch_add(1, std::memory_order_relaxed);
	}

	std::atomic<uint64_t> sent{0};
};

struct Spread
{
	double median;
	double p99;
};

Spread SpreadOf(std::vector<double> micros)
{
	std::sort(micros.begin(), micros.end());
	return {micros[micros.size() / 2], micros[micros.size() * 99 / 100]};
}

double MicrosOf(ky::GameServer* server, int64_t tickMs)
{
	auto start = Clock::now();
	server->RunFrame(tickMs);
	return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

template<typename F>
void OnMain(F&& work)
{
	std::promise<void> done;
	auto future = done.get_future();
	gscomms_execute_callback_on_main_thread([&] {
		work();
		done.set_value();
	});
	future.wait();
}
}

int main()
{
	auto* instance = new ky::test::BareInstance();
	instance->AddRef();
	auto server = MakeRef<ky::GameServer>();
	instance->SetComponent(server);
	instance->OnConfigurationDone();
	auto backend = fwRefContainer<AlivePeersBackend>(new AlivePeersBackend());
	std::promise<void> installed;
	gscomms_execute_callback_on_net_thread([&] {
		server->SetNetBackend(backend);
		installed.set_value();
	});
	installed.get_future().wait();

	// Frames of 1 ms keep every client's last msgFrame fresh for a thousand
	// frames; a frame of 1001 ms makes every one due.
	std::vector<double> empty;
	OnMain([&] {
		for (int i = 0; i < kCycles * kIdleFramesPerCycle; ++i)
		{
			empty.push_back(MicrosOf(server.GetRef(), 1));
		}
	});

	auto* registry = server->GetClientRegistry();
	for (int i = 0; i < kClients; ++i)
	{
		ky::ClientRef client = registry->MakeClient("bench-" + std::to_string(i));
		client->SetPeer(100 + i, net::PeerAddress());
		registry->HandleConnectedClient(client);
		client->Touch();
	}

	std::vector<double> idle;
	std::vector<double> due;
	uint64_t sentBefore = 0;
	uint64_t sentAfter = 0;
	OnMain([&] {
		server->RunFrame(1001);
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		sentBefore = backend->sent.load();
		for (int cycle = 0; cycle < kCycles; ++cycle)
		{
			due.push_back(MicrosOf(server.GetRef(), 1001));
			for (int i = 0; i < kIdleFramesPerCycle; ++i)
			{
				idle.push_back(MicrosOf(server.GetRef(), 1));
			}
		}
		// svNetwork drains the queue meanwhile; svMain frames wait for us.
		std::this_thread::sleep_for(std::chrono::milliseconds(500));
		sentAfter = backend->sent.load();
	});

	Spread idleSpread = SpreadOf(idle);
	Spread dueSpread = SpreadOf(due);
	Spread emptySpread = SpreadOf(empty);
	int64_t idlePackets = static_cast<int64_t>(sentAfter - sentBefore) - int64_t(kClients) * kCycles;
	std::printf("main frame on svMain, %d connected clients; %d idle and %d due frames interleaved\n", kClients,
	            kCycles * kIdleFramesPerCycle, kCycles);
	std::printf("%-38s %12s %12s\n", "", "median", "p99");
	std::printf("%-38s %9.2f us %9.2f us\n", "nothing changed (no msgFrame due)", idleSpread.median, idleSpread.p99);
	std::printf("%-38s %9.2f us %9.2f us\n", "every msgFrame due (128 packets)", dueSpread.median, dueSpread.p99);
	std::printf("%-38s %9.2f us %9.2f us\n", "no clients", emptySpread.median, emptySpread.p99);
	std::printf("nothing changed: %.2f us (target under 50 us), %.2fx the time of the frame with every msgFrame due\n",
	            idleSpread.median, idleSpread.median / dueSpread.median);
	std::printf("packets built by the nothing-changed frames: %lld (target 0)\n", static_cast<long long>(idlePackets));

	// The loops run until the process ends.
	std::fflush(stdout);
	std::_Exit(0);
}
