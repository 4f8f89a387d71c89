// The game channel's ENet against stock ENet, side by side in one run:
//   echo: one stock load generator (N peers, reliable or unreliable) against
//         this ENet's echo host on its libuv layer and another against a
//         stock echo host, both at the same time in each round, so that the
//         machine's load of the moment falls on both alike. The two hosts
//         share one CPU and the two generators another, the last two this
//         process may use, so each side meets the same neighbours and none
//         of them moves between CPUs mid-round. Echoes per second and the
//         ratio of each round, and the median ratio;
//   idle: the cost of one service of an idle host with 64, 2081 and 4095
//         peer slots, ours and stock's.
//
//   enet_bench [SECONDS] [PEERS] [ROUNDS]

#include "enet/Enet.h"

#include "UvLoopManager.h"

#include <uv.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using namespace ky::enet;

namespace
{
template<typename F>
auto OnNetwork(F&& work) -> decltype(work())
{
	std::promise<decltype(work())> done;
	auto future = done.get_future();
	Instance<net::UvLoopManager>::Get()->GetOrCreate("svNetwork")->EnqueueCallback([&] { done.set_value(work()); });
	return future.get();
}

ENetAddress Loopback()
{
	ENetAddress address{};
	address.host[10] = 0xFF;
	address.host[11] = 0xFF;
	address.host[12] = 127;
	address.host[15] = 1;
	return address;
}

// Where each side of the echo runs.
struct Placement
{
	int hosts;
	int generators;
};

Placement PickCpus()
{
	cpu_set_t allowed;
	CPU_ZERO(&allowed);
	sched_getaffinity(0, sizeof(allowed), &allowed);
	std::vector<int> cpus;
	for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
	{
		if (CPU_ISSET(cpu, &allowed))
		{
			cpus.push_back(cpu);
		}
	}
	if (cpus.empty())
	{
		return {0, 0};
	}
	return {cpus.back(), cpus.size() > 1 ? cpus[cpus.size() - 2] : cpus.back()};
}

cpu_set_t OnlyCpu(int cpu)
{
	cpu_set_t set;
	CPU_ZERO(&set);
	CPU_SET(cpu, &set);
	return set;
}

// Our echo host, serviced as the stock one services itself: as soon as
// datagrams arrive, and after 1 ms without any. A timer repeating every 1 ms
// whatever arrives would wake the loop a thousand times a second more than
// the stock host wakes.
struct EchoHost
{
	ENetHost* host = nullptr;
	uv_timer_t idle{};

	static void Service(ENetHost* host)
	{
		ENetEvent event;
		while (enet_host_service(host, &event, 0) > 0)
		{
			if (event.type == ENET_EVENT_TYPE_RECEIVE)
			{
				if (enet_peer_send(event.peer, event.channelID, event.packet) != 0)
				{
					enet_packet_destroy(event.packet);
				}
			}
		}
	}

	uint16_t Start(int cpu)
	{
		return OnNetwork([this, cpu] {
			cpu_set_t set = OnlyCpu(cpu);
			pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
			ENetAddress address = Loopback();
			host = enet_host_create(&address, 2081, 2, 0, 0);
			uv_loop_t* loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svNetwork")->GetLoop();
			idle.data = this;
			uv_timer_init(loop, &idle);
			uv_timer_start(&idle, [](uv_timer_t* handle) { Service(static_cast<EchoHost*>(handle->data)->host); }, 1,
			               1);
			enet_socket_set_arrival(
			    host->socket,
			    [](void* context) {
				    auto* self = static_cast<EchoHost*>(context);
				    Service(self->host);
				    uv_timer_again(&self->idle);
			    },
			    this);
			return host->address.port;
		});
	}

	// The loop lets go of the timer only in its close callback.
	void Stop()
	{
		std::promise<void> closed;
		OnNetwork([this, &closed] {
			enet_host_destroy(host);
			idle.data = &closed;
			uv_close(reinterpret_cast<uv_handle_t*>(&idle),
			         [](uv_handle_t* handle) { static_cast<std::promise<void>*>(handle->data)->set_value(); });
			return 0;
		});
		closed.get_future().wait();
	}
};

std::string Run(const std::string& command)
{
	std::string output;
	FILE* pipe = popen(command.c_str(), "r");
	char line[256];
	while (pipe && fgets(line, sizeof(line), pipe))
	{
		output += line;
	}
	if (pipe)
	{
		pclose(pipe);
	}
	return output;
}

uint64_t Echoes(const std::string& output)
{
	auto at = output.find("echoes ");
	return at == std::string::npos ? 0 : std::stoull(output.substr(at + 7));
}

std::string LoadCommand(const std::string& stock, uint16_t port, const char* kind, int seconds, int peers)
{
	return stock + " load 127.0.0.1 " + std::to_string(port) + " " + std::to_string(peers) + " " +
	       std::to_string(seconds * 1000) + " 64 " + kind;
}

// A port the kernel had free on 127.0.0.1.
uint16_t FreeUdpPort()
{
	int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
	::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
	::close(fd);
	return ntohs(address.sin_port);
}

// The stock echo host, a child process on a free port of its own: serving
// once it says "ready", ended by closing its input.
class StockEchoHost
{
public:
	StockEchoHost(const std::string& stock, int cpu) : m_port(FreeUdpPort())
	{
		// Close-on-exec, so that the generators started meanwhile do not
		// hold the host's input open.
		int input[2];
		int output[2];
		if (pipe2(input, O_CLOEXEC) != 0)
		{
			return;
		}
		if (pipe2(output, O_CLOEXEC) != 0)
		{
			::close(input[0]);
			::close(input[1]);
			return;
		}
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
		posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
		std::string port = std::to_string(m_port);
		char* argv[] = {const_cast<char*>(stock.c_str()), const_cast<char*>("echo"), port.data(), nullptr};
		if (posix_spawn(&m_pid, stock.c_str(), &actions, nullptr, argv, environ) != 0)
		{
			m_pid = 0;
		}
		else
		{
			cpu_set_t set = OnlyCpu(cpu);
			sched_setaffinity(m_pid, sizeof(set), &set);
		}
		posix_spawn_file_actions_destroy(&actions);
		::close(input[0]);
		::close(output[1]);
		m_input = input[1];
		// The first line is "ready", or nothing when it could not bind.
		char line[16] = {};
		FILE* said = fdopen(output[0], "r");
		if (!said)
		{
			::close(output[0]);
			return;
		}
		m_ready = m_pid != 0 && fgets(line, sizeof(line), said) && std::strncmp(line, "ready", 5) == 0;
		fclose(said);
	}

	~StockEchoHost()
	{
		::close(m_input);
		if (m_pid != 0)
		{
			waitpid(m_pid, nullptr, 0);
		}
	}

	StockEchoHost(const StockEchoHost&) = delete;
	StockEchoHost& operator=(const StockEchoHost&) = delete;

	uint16_t Port() const { return m_ready ? m_port : 0; }

private:
	uint16_t m_port;
	pid_t m_pid = 0;
	int m_input = -1;
	bool m_ready = false;
};

struct RoundEchoes
{
	uint64_t ours = 0;
	uint64_t stock = 0;
};

// A generator's output; it runs on `cpu` (a child keeps the affinity of the
// thread that starts it).
std::string RunOn(int cpu, const std::string& command)
{
	cpu_set_t set = OnlyCpu(cpu);
	pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
	return Run(command);
}

// One round: a generator against each host, run at the same time.
RoundEchoes EchoRound(const std::string& stock, const Placement& placement, const char* kind, int seconds, int peers)
{
	EchoHost ours;
	uint16_t ourPort = ours.Start(placement.hosts);
	RoundEchoes echoes;
	{
		StockEchoHost theirs(stock, placement.hosts);
		if (theirs.Port() != 0)
		{
			auto ourLoad = std::async(std::launch::async, RunOn, placement.generators,
			                          LoadCommand(stock, ourPort, kind, seconds, peers));
			auto stockLoad = std::async(std::launch::async, RunOn, placement.generators,
			                            LoadCommand(stock, theirs.Port(), kind, seconds, peers));
			echoes.ours = Echoes(ourLoad.get());
			echoes.stock = Echoes(stockLoad.get());
		}
	}
	ours.Stop();
	return echoes;
}

double OurIdleServiceNs(size_t peers, int calls)
{
	return OnNetwork([&] {
		ENetAddress address = Loopback();
		ENetHost* host = enet_host_create(&address, peers, 2, 0, 0);
		auto start = Clock::now();
		for (int i = 0; i < calls; ++i)
		{
			enet_host_service(host, nullptr, 0);
		}
		double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
		enet_host_destroy(host);
		return ns;
	});
}
}

int main(int argc, char** argv)
{
	std::string stock = STOCK_PEER_PATH;
	int seconds = argc > 1 ? std::atoi(argv[1]) : 3;
	int peers = argc > 2 ? std::atoi(argv[2]) : 32;
	int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 5);
	int status = 0;
	Placement placement = PickCpus();

	std::printf("echo hosts on CPU %d, generators on CPU %d\n", placement.hosts, placement.generators);
	std::printf("%-28s %14s %14s %8s\n", "echo workload", "ours/s", "stock/s", "ratio");
	for (const char* kind : {"unreliable", "reliable"})
	{
		std::vector<double> ratios;
		for (int round = 0; round < rounds; ++round)
		{
			RoundEchoes echoes = EchoRound(stock, placement, kind, seconds, peers);
			double ratio = echoes.stock ? double(echoes.ours) / double(echoes.stock) : 0;
			ratios.push_back(ratio);
			std::printf("%-28s %14.0f %14.0f %7.2fx\n",
			            (std::string(kind) + ", " + std::to_string(peers) + " peers, round " + std::to_string(round + 1))
			                .c_str(),
			            double(echoes.ours) / seconds, double(echoes.stock) / seconds, ratio);
		}
		std::sort(ratios.begin(), ratios.end());
		double median = ratios[ratios.size() / 2];
		std::printf("%-28s %14s %14s %7.2fx (spread %.2f-%.2f)\n", (std::string(kind) + ", median").c_str(), "", "",
		            median, ratios.front(), ratios.back());
		if (median < 1.0)
		{
			status = 1;
		}
	}

	std::printf("\n%-28s %14s %14s\n", "idle host service", "ours ns", "stock ns");
	for (size_t slots : {64, 2081, 4095})
	{
		double ours = OurIdleServiceNs(slots, 20000);
		std::string stockIdle = Run(stock + " idle " + std::to_string(slots) + " 20000");
		double theirs = stockIdle.rfind("ns ", 0) == 0 ? std::stod(stockIdle.substr(3)) : 0;
		std::printf("%-28s %14.0f %14.0f\n", (std::to_string(slots) + " peer slots").c_str(), ours, theirs);
	}
	return status;
}
