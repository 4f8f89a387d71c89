// Loopback figures of the TCP stack: connections accepted per second (each
// a connect, a one-byte echo and a close), echo throughput over several
// connections, and full TLS handshakes per second. Server and clients run in
// one process; the clients are plain blocking threads.
//
//   tcpsrv_bench [SECONDS_PER_RUN] [CLIENT_THREADS] [connections|echo|tls]

#include "TLSServer.h"
#include "TcpServerManager.h"
#include "TestSockets.h"
#include "TlsTestClient.h"

#include <fmt/printf.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace
{
net::PeerAddress Loopback(int port)
{
	return *net::PeerAddress::FromString(fmt::sprintf("127.0.0.1:%d", port), 0,
	                                     net::PeerAddress::LookupType::NumericOnly);
}

void Echo(const fwRefContainer<net::TcpServer>& server)
{
	server->SetConnectionCallback([](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw](const std::vector<uint8_t>& bytes) { raw->Write(bytes); });
	});
}

template<typename TWork>
uint64_t RunThreads(int threads, double seconds, TWork work)
{
	std::atomic<uint64_t> total{0};
	auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
	std::vector<std::thread> pool;
	for (int i = 0; i < threads; ++i)
	{
		pool.emplace_back([&] { total += work(end); });
	}
	for (auto& thread : pool)
	{
		thread.join();
	}
	return total;
}

uint64_t Connections(int port, Clock::time_point end)
{
	uint64_t count = 0;
	while (Clock::now() < end)
	{
		testnet::Client client;
		if (!client.Connect(port, std::chrono::seconds(2)) || !client.Send("x"))
		{
			continue;
		}
		std::string reply;
		if (client.Receive(reply, 1, std::chrono::seconds(2)) == testnet::Client::Outcome::Data)
		{
			++count;
		}
	}
	return count;
}

uint64_t EchoBytes(int port, Clock::time_point end)
{
	testnet::Client client;
	if (!client.Connect(port))
	{
		return 0;
	}
	const std::string chunk(64 * 1024, 'e');
	uint64_t bytes = 0;
	while (Clock::now() < end)
	{
		if (!client.Send(chunk))
		{
			break;
		}
		std::string reply;
		if (client.Receive(reply, chunk.size(), std::chrono::seconds(5)) != testnet::Client::Outcome::Data)
		{
			break;
		}
		bytes += reply.size();
	}
	return bytes;
}

uint64_t Handshakes(int port, Clock::time_point end)
{
	uint64_t count = 0;
	while (Clock::now() < end)
	{
		testnet::TlsClient client(port, {"h2"});
		if (client.Handshake())
		{
			++count;
		}
	}
	return count;
}
}

int main(int argc, char** argv)
{
	double seconds = argc > 1 ? std::atof(argv[1]) : 3.0;
	int threads = argc > 2 ? std::atoi(argv[2]) : 8;
	std::string only = argc > 3 ? argv[3] : "";
	auto wanted = [&only](const char* name) { return only.empty() || only == name; };

	auto manager = MakeRef<net::TcpServerManager>();
	manager->SetTcpConnectionTimeoutSeconds(30);

	int plainPort = testnet::FreePort();
	auto plain = manager->CreateServer(Loopback(plainPort));
	Echo(plain);

	char folder[] = "/tmp/quovan-bench-XXXXXX";
	std::string certificates = mkdtemp(folder);
	int tlsPort = testnet::FreePort();
	auto tlsBase = manager->CreateServer(Loopback(tlsPort));
	auto tls = MakeRef<net::TLSServer>(tlsBase, certificates + "/server-tls.crt", certificates + "/server-tls.key", true);
	tls->SetProtocolList({"h2", "http/1.1"});
	Echo(tls->GetProtocolServer("h2"));

	testnet::Client probe;
	testnet::Client tlsProbe;
	if (!probe.Connect(plainPort) || !tlsProbe.Connect(tlsPort))
	{
		std::fprintf(stderr, "servers did not start\n");
		return 1;
	}

	std::printf("%u hardware threads, %d client threads, %.1f s per run\n", std::thread::hardware_concurrency(),
	            threads, seconds);
	std::printf("%-34s %14s\n", "measure", "result");

	if (wanted("connections"))
	{
		uint64_t connections = RunThreads(threads, seconds, [&](auto end) { return Connections(plainPort, end); });
		std::printf("%-34s %10.0f /s\n", "connections (connect+echo+close)", connections / seconds);
	}
	if (wanted("echo"))
	{
		uint64_t bytes = RunThreads(threads, seconds, [&](auto end) { return EchoBytes(plainPort, end); });
		std::printf("%-34s %10.1f MiB/s\n", "echo throughput (64 KiB chunks)", bytes / seconds / (1024.0 * 1024.0));
	}
	if (wanted("tls"))
	{
		uint64_t handshakes = RunThreads(threads, seconds, [&](auto end) { return Handshakes(tlsPort, end); });
		std::printf("%-34s %10.0f /s\n", "TLS 1.2 handshakes (RSA 2048)", handshakes / seconds);
	}

	std::fflush(stdout);
	std::string command = "rm -rf " + certificates;
	std::system(command.c_str());
	std::_Exit(0);
}
