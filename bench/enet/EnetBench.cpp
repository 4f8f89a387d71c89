// The game channel's ENet against stock ENet, side by side in one run:
//   echo: one stock load generator (N peers, reliable or unreliable) against
//         this ENet's echo host on its libuv layer and another against a
//         stock echo host, both at the same time in each round, so that the
//         machine's load of the moment falls on both alike. The two hosts
//         share one CPU and the two generators another, the last two this
//         process may use, so each side meets the same neighbours and none
//         of them moves between CPUs mid-round. Echoes per second and the
//         ratio of each round, and the median ratio with its spread. Beside
//         them, each host's CPU time per echo (every thread of its process,
//         as the kernel counts it) and the ratio of stock's to ours, which
//         the machine's load moves far less than the rates: a busy machine
//         decides how much CPU each side gets, not what an echo costs. And
//         each generator's CPU time per echo, which shows whether a host
//         makes its peer work harder, and the echoes a datagram carries
//         (both ways, as the generator counts them), which most of an
//         echo's cost follows;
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fstream>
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

// A stock peer program run as a child on one CPU, its output read through a
// pipe; with `input`, it runs until its input is closed. Close-on-exec
// pipes, so that children started meanwhile hold neither end open.
class Child
{
public:
	Child(const std::vector<std::string>& arguments, int cpu, bool input)
	{
		int output[2];
		if (pipe2(output, O_CLOEXEC) != 0)
		{
			return;
		}
		int in[2] = {-1, -1};
		if (input && pipe2(in, O_CLOEXEC) != 0)
		{
			::close(output[0]);
			::close(output[1]);
			return;
		}
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
		if (input)
		{
			posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
		}
		std::vector<char*> argv;
		for (const std::string& argument : arguments)
		{
			argv.push_back(const_cast<char*>(argument.c_str()));
		}
		argv.push_back(nullptr);
		if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
		{
			m_pid = 0;
		}
		else
		{
			cpu_set_t set = OnlyCpu(cpu);
			sched_setaffinity(m_pid, sizeof(set), &set);
		}
		posix_spawn_file_actions_destroy(&actions);
		::close(output[1]);
		if (input)
		{
			::close(in[0]);
			m_input = in[1];
		}
		m_output = fdopen(output[0], "r");
		if (!m_output)
		{
			::close(output[0]);
		}
	}

	~Child() { Finish(); }

	Child(const Child&) = delete;
	Child& operator=(const Child&) = delete;

	pid_t Pid() const { return m_pid; }

	// The next line it prints; empty once it has ended.
	std::string ReadLine()
	{
		char line[256];
		return m_output && fgets(line, sizeof(line), m_output) ? line : "";
	}

	// Everything it prints until it ends.
	std::string ReadAll()
	{
		std::string all;
		for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
		{
			all += line;
		}
		return all;
	}

	// Ends it (closing its input) and waits for it; the CPU time it used, in ns.
	uint64_t Finish()
	{
		if (m_input >= 0)
		{
			::close(m_input);
			m_input = -1;
		}
		if (m_output)
		{
			fclose(m_output);
			m_output = nullptr;
		}
		if (m_pid != 0)
		{
			rusage used{};
			wait4(m_pid, nullptr, 0, &used);
			m_pid = 0;
			m_cpuNs = (uint64_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec) * 1000000 + used.ru_utime.tv_usec +
			           used.ru_stime.tv_usec) *
			          1000;
		}
		return m_cpuNs;
	}

private:
	pid_t m_pid = 0;
	int m_input = -1;
	FILE* m_output = nullptr;
	uint64_t m_cpuNs = 0;
};

// The number after `key` in a generator's report; 0 when it is not there.
uint64_t Reported(const std::string& output, const std::string& key)
{
	const std::string word = key + " ";
	for (size_t at = output.find(word); at != std::string::npos; at = output.find(word, at + 1))
	{
		if (at == 0 || std::isspace(static_cast<unsigned char>(output[at - 1])))
		{
			return std::stoull(output.substr(at + word.size()));
		}
	}
	return 0;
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

// The stock echo host on a free port of its own: serving once it says
// "ready" (it says nothing when it could not bind).
class StockEchoHost
{
public:
	StockEchoHost(const std::string& stock, int cpu)
	    : m_port(FreeUdpPort()), m_child({stock, "echo", std::to_string(m_port)}, cpu, true),
	      m_ready(m_child.ReadLine().starts_with("ready"))
	{
	}

	uint16_t Port() const { return m_ready ? m_port : 0; }
	pid_t Pid() const { return m_child.Pid(); }

private:
	uint16_t m_port;
	Child m_child;
	bool m_ready;
};

// The CPU time the kernel has given every thread of `pid` so far, in ns.
uint64_t ProcessCpuNs(pid_t pid)
{
	std::string tasks = "/proc/" + std::to_string(pid) + "/task";
	DIR* dir = opendir(tasks.c_str());
	uint64_t total = 0;
	while (dir)
	{
		dirent* entry = readdir(dir);
		if (!entry)
		{
			break;
		}
		if (entry->d_name[0] == '.')
		{
			continue;
		}
		uint64_t ran = 0;
		std::ifstream(tasks + "/" + entry->d_name + "/schedstat") >> ran;
		total += ran;
	}
	if (dir)
	{
		closedir(dir);
	}
	return total;
}

// What one side of a round did: the echoes its generator counted, how long
// they took and in how many datagrams, and the CPU time its host spent meanwhile and its
// generator spent in all.
struct SideOfRound
{
	uint64_t echoes = 0;
	uint64_t echoMs = 0;
	// Sent and received by the generator.
	uint64_t datagrams = 0;
	uint64_t hostCpuNs = 0;
	uint64_t generatorCpuNs = 0;

	double EchoesPerSecond() const { return echoMs ? double(echoes) * 1000 / double(echoMs) : 0; }
};

struct RoundEchoes
{
	SideOfRound ours;
	SideOfRound stock;
};

// A generator against `port`; it runs on `cpu`.
SideOfRound Generate(const std::string& stock, int cpu, uint16_t port, const char* kind, int seconds, int peers)
{
	Child generator({stock, "load", "127.0.0.1", std::to_string(port), std::to_string(peers),
	                 std::to_string(seconds * 1000), "64", kind},
	                cpu, false);
	SideOfRound side;
	std::string report = generator.ReadAll();
	side.echoes = Reported(report, "echoes");
	side.echoMs = Reported(report, "ms");
	side.datagrams = Reported(report, "datagrams");
	side.generatorCpuNs = generator.Finish();
	return side;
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
			const uint64_t oursBefore = ProcessCpuNs(getpid());
			const uint64_t stockBefore = ProcessCpuNs(theirs.Pid());
			auto ourLoad = std::async(std::launch::async, Generate, stock, placement.generators, ourPort, kind,
			                          seconds, peers);
			auto stockLoad = std::async(std::launch::async, Generate, stock, placement.generators, theirs.Port(),
			                            kind, seconds, peers);
			echoes.ours = ourLoad.get();
			echoes.stock = stockLoad.get();
			echoes.ours.hostCpuNs = ProcessCpuNs(getpid()) - oursBefore;
			echoes.stock.hostCpuNs = ProcessCpuNs(theirs.Pid()) - stockBefore;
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

	double load = 0;
	if (std::ifstream loadavg("/proc/loadavg"); loadavg)
	{
		loadavg >> load;
	}
	std::printf("echo hosts on CPU %d, generators on CPU %d; load average %.1f\n", placement.hosts,
	            placement.generators, load);
	std::printf("%-28s %11s %11s %7s | %-31s | %-17s | %s\n", "", "", "", "", "host CPU ns per echo",
	            "generator's", "echoes a datagram");
	std::printf("%-28s %11s %11s %7s | %11s %11s %7s | %8s %8s | %8s %8s\n", "echo workload", "ours/s", "stock/s",
	            "ratio", "ours", "stock", "ratio", "ours", "stock", "ours", "stock");
	for (const char* kind : {"unreliable", "reliable"})
	{
		std::vector<double> ratios;
		std::vector<double> cpuRatios;
		for (int round = 0; round < rounds; ++round)
		{
			RoundEchoes echoes = EchoRound(stock, placement, kind, seconds, peers);
			auto perEcho = [](uint64_t ns, const SideOfRound& side) {
				return side.echoes ? double(ns) / double(side.echoes) : 0.0;
			};
			auto perDatagram = [](const SideOfRound& side) {
				return side.datagrams ? double(side.echoes) / double(side.datagrams) : 0.0;
			};
			double ratio = echoes.stock.EchoesPerSecond() > 0
			                   ? echoes.ours.EchoesPerSecond() / echoes.stock.EchoesPerSecond()
			                   : 0;
			double oursNs = perEcho(echoes.ours.hostCpuNs, echoes.ours);
			double stockNs = perEcho(echoes.stock.hostCpuNs, echoes.stock);
			// Above 1 when ours spends less CPU on an echo than stock.
			double cpuRatio = oursNs > 0 ? stockNs / oursNs : 0;
			ratios.push_back(ratio);
			cpuRatios.push_back(cpuRatio);
			std::printf("%-28s %11.0f %11.0f %6.2fx | %11.0f %11.0f %6.2fx | %8.0f %8.0f | %8.1f %8.1f\n",
			            (std::string(kind) + ", " + std::to_string(peers) + " peers, round " + std::to_string(round + 1))
			                .c_str(),
			            echoes.ours.EchoesPerSecond(), echoes.stock.EchoesPerSecond(), ratio, oursNs,
			            stockNs, cpuRatio, perEcho(echoes.ours.generatorCpuNs, echoes.ours),
			            perEcho(echoes.stock.generatorCpuNs, echoes.stock), perDatagram(echoes.ours),
			            perDatagram(echoes.stock));
		}
		std::sort(ratios.begin(), ratios.end());
		std::sort(cpuRatios.begin(), cpuRatios.end());
		double median = ratios[ratios.size() / 2];
		std::printf("%-28s %11s %11s %6.2fx | %23s %6.2fx |  (median; spread %.2f-%.2f and %.2f-%.2f)\n",
		            (std::string(kind) + ", median").c_str(), "", "", median, "", cpuRatios[cpuRatios.size() / 2],
		            ratios.front(), ratios.back(), cpuRatios.front(), cpuRatios.back());
		if (median < 1.0)
		{
			status = 1;
		}
	}

	std::printf("\n%-28s %14s %14s\n", "idle host service", "ours ns", "stock ns");
	for (size_t slots : {64, 2081, 4095})
	{
		double ours = OurIdleServiceNs(slots, 20000);
		std::string stockIdle = Child({stock, "idle", std::to_string(slots), "20000"}, placement.hosts, false).ReadAll();
		double theirs = stockIdle.rfind("ns ", 0) == 0 ? std::stod(stockIdle.substr(3)) : 0;
		std::printf("%-28s %14.0f %14.0f\n", (std::to_string(slots) + " peer slots").c_str(), ours, theirs);
	}
	return status;
}
