// A stand-alone echo server on 127.0.0.1 for checks with nc and openssl and
// for the benchmarks: one port carrying plain echo and TLS (ALPN h2 and
// http/1.1) sorted by the first byte. Runs for a bounded time.
//
//   tcpsrv_echo_harness PORT TIMEOUT_SECONDS RUN_SECONDS CERT_FOLDER

#include "MultiplexTcpServer.h"
#include "TLSServer.h"
#include "TcpServerManager.h"

#include <fmt/printf.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
void Echo(const fwRefContainer<net::TcpServer>& server, const std::string& tag)
{
	server->SetConnectionCallback([tag](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw, tag](const std::vector<uint8_t>& bytes) {
			if (tag.empty())
			{
				raw->Write(bytes);
			}
			else
			{
				raw->Write(tag + std::string(bytes.begin(), bytes.end()));
			}
		});
	});
}
}

int main(int argc, char** argv)
{
	if (argc < 5)
	{
		std::fprintf(stderr, "usage: %s PORT TIMEOUT_SECONDS RUN_SECONDS CERT_FOLDER\n", argv[0]);
		return 2;
	}
	int port = std::atoi(argv[1]);
	int runSeconds = std::atoi(argv[3]);
	std::string folder = argv[4];

	auto manager = MakeRef<net::TcpServerManager>();
	manager->SetTcpConnectionTimeoutSeconds(static_cast<uint16_t>(std::atoi(argv[2])));

	auto multiplexer = MakeRef<net::MultiplexTcpBindServer>(fwRefContainer<net::TcpServerFactory>(manager.GetRef()));
	multiplexer->Bind(*net::PeerAddress::FromString(fmt::sprintf("127.0.0.1:%d", port), port,
	                                                net::PeerAddress::LookupType::NumericOnly));

	auto tlsChild = multiplexer->CreateServer([](const std::vector<uint8_t>& bytes) {
		return bytes[0] == 0x16 ? net::MultiplexPatternMatchResult::Match : net::MultiplexPatternMatchResult::NoMatch;
	});
	Echo(multiplexer->CreateServer([](const std::vector<uint8_t>&) { return net::MultiplexPatternMatchResult::Match; }),
	     "");

	auto tls = MakeRef<net::TLSServer>(tlsChild, folder + "/server-tls.crt", folder + "/server-tls.key", true);
	tls->SetProtocolList({"h2", "http/1.1"});
	Echo(tls->GetProtocolServer("h2"), "h2:");
	Echo(tls->GetProtocolServer("http/1.1"), "http/1.1:");
	Echo(tls, "tls:");

	std::printf("listening on 127.0.0.1:%d\n", port);
	std::fflush(stdout);
	std::this_thread::sleep_for(std::chrono::seconds(runSeconds));
	// The servers live for the process, as in the server itself.
	std::_Exit(0);
}
