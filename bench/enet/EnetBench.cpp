// The game channel's ENet against stock ENet, side by side in one run:
//   echo: one stock load generator (N peers, reliable or unreliable) against
//         this ENet's echo host on its libuv layer and against a stock
//         echo host, in rounds that alternate which goes first (so that a
//         change in the machine's load falls on both); echoes per second
//         and the ratio of each round, and the median ratio;
//   idle: the cost of one service of an idle host with 64, 2081 and 4095
//         peer slots, ours and stock's.
//
//   enet_bench [SECONDS] [PEERS] [ROUNDS]

#include "enet/Enet.h"

#include "UvLoopManager.h"

#include <uv.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// Our echo host, serviced after every poll of svNetwork and every 1 ms.
struct EchoHost
{
	ENetHost* host = nullptr;
	uv_check_t check{};
	uv_timer_t timer{};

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

	uint16_t Start()
	{
		return OnNetwork([this] {
			ENetAddress address = Loopback();
			host = enet_host_create(&address, 2081, 2, 0, 0);
			uv_loop_t* loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svNetwork")->GetLoop();
			check.data = this;
			timer.data = this;
			uv_check_init(loop, &check);
			uv_check_start(&check, [](uv_check_t* handle) { Service(static_cast<EchoHost*>(handle->data)->host); });
			uv_timer_init(loop, &timer);
			uv_timer_start(&timer, [](uv_timer_t* handle) { Service(static_cast<EchoHost*>(handle->data)->host); }, 1,
			               1);
			return host->address.port;
		});
	}

	void Stop()
	{
		OnNetwork([this] {
			uv_check_stop(&check);
			uv_timer_stop(&timer);
			enet_host_destroy(host);
			return 0;
		});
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

uint64_t OurEchoes(const std::string& stock, const char* kind, int seconds, int peers)
{
	EchoHost ours;
	uint16_t port = ours.Start();
	uint64_t echoes = Echoes(Run(LoadCommand(stock, port, kind, seconds, peers)));
	ours.Stop();
	return echoes;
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

// The stock echo host on a free port of its own, fed by the same load.
uint64_t StockEchoes(const std::string& stock, const char* kind, int seconds, int peers)
{
	uint16_t port = FreeUdpPort();
	std::string echo = "(sleep " + std::to_string(seconds + 7) + " | " + stock + " echo " + std::to_string(port) +
	                   " > /dev/null) & sleep 0.3; " + LoadCommand(stock, port, kind, seconds, peers);
	return Echoes(Run(echo));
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
	int rounds = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
	int status = 0;

	std::printf("%-28s %14s %14s %8s\n", "echo workload", "ours/s", "stock/s", "ratio");
	for (const char* kind : {"unreliable", "reliable"})
	{
		std::vector<double> ratios;
		for (int round = 0; round < rounds; ++round)
		{
			// Odd rounds measure stock first.
			uint64_t ourEchoes = 0;
			uint64_t stockEchoes = 0;
			for (int turn = 0; turn < 2; ++turn)
			{
				if ((turn == 0) == (round % 2 == 0))
				{
					ourEchoes = OurEchoes(stock, kind, seconds, peers);
				}
				else
				{
					stockEchoes = StockEchoes(stock, kind, seconds, peers);
				}
			}
			double ratio = stockEchoes ? double(ourEchoes) / double(stockEchoes) : 0;
			ratios.push_back(ratio);
			std::printf("%-28s %14.0f %14.0f %7.2fx\n",
			            (std::string(kind) + ", " + std::to_string(peers) + " peers, round " + std::to_string(round + 1))
			                .c_str(),
			            double(ourEchoes) / seconds, double(stockEchoes) / seconds, ratio);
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
