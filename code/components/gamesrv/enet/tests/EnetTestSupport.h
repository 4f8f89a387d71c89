#pragma once

// What the ENet tests share: running work on svNetwork (which owns every
// socket and host), raw loopback UDP sockets, a raw ENet client that speaks
// the protocol byte for byte, and the stock ENet peer program.

#include "enet/Commands.h"

#include "UvLoopManager.h"

#include <uv.h>

#include <netinet/in.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace ky::enet::test
{
using namespace std::chrono_literals;

// Runs `work` on svNetwork and returns its result.
template<typename F>
auto OnNetwork(F&& work) -> decltype(work())
{
	using Result = decltype(work());
	std::promise<Result> done;
	auto future = done.get_future();
	Instance<net::UvLoopManager>::Get()->GetOrCreate("svNetwork")->EnqueueCallback([&] {
		if constexpr (std::is_void_v<Result>)
		{
			work();
			done.set_value();
		}
		else
		{
			done.set_value(work());
		}
	});
	return future.get();
}

// A host on svNetwork, bound to a loopback port, serviced there every
// millisecond by a timer (or only by the test's own calls); destroyed there.
class TestHost
{
public:
	enum class Service
	{
		ByTimer,
		ByTest,
	};

	explicit TestHost(const char* bindHost = "::ffff:127.0.0.1", size_t peers = 16, Service service = Service::ByTimer);
	~TestHost();

	ENetHost* Get() const { return m_host; }
	uint16_t Port() const { return m_host->address.port; }

	// Waits for the first event of `type` the services produced; events of
	// other types are kept aside.
	std::optional<ENetEvent> WaitFor(ENetEventType type, std::chrono::milliseconds limit = 3000ms);

private:
	void ServiceNow();

	ENetHost* m_host = nullptr;
	// svNetwork only.
	uv_timer_t* m_timer = nullptr;
	std::vector<ENetEvent> m_events;
};

ENetAddress ParseAddress(const std::string& host, uint16_t port);

// A UDP socket on loopback (IPv4 or IPv6) of the test thread.
class RawSocket
{
public:
	explicit RawSocket(int family = AF_INET, const char* bindHost = nullptr);
	~RawSocket();

	void SendTo(const std::string& host, uint16_t port, const std::vector<uint8_t>& bytes);
	// Empty when nothing arrives in time.
	std::optional<std::vector<uint8_t>> Receive(std::chrono::milliseconds limit = 1000ms);
	uint16_t Port() const { return m_port; }
	// The port the last datagram received came from.
	uint16_t LastSenderPort() const { return m_lastSenderPort; }

private:
	int m_fd;
	int m_family;
	uint16_t m_port;
	uint16_t m_lastSenderPort = 0;
};

// A command of a datagram our host sent: its number, channel, reliable
// sequence and, for a send, its payload's first byte.
struct DatagramCommand
{
	uint8_t number;
	uint8_t channelID;
	uint16_t reliableSequenceNumber;
	uint8_t firstByte;
};

// The commands of a datagram our host sent, in order (those past a
// malformed one are left out).
std::vector<DatagramCommand> CommandsOf(const std::vector<uint8_t>& datagram);

// A client made of bytes: CONNECT, VERIFY_CONNECT, its acknowledgement, and
// unreliable sends on channel 0.
class RawClient
{
public:
	RawClient(int family, std::string serverHost, uint16_t serverPort);

	std::vector<uint8_t> ConnectDatagram(uint32_t data) const;
	// Sends CONNECT and, when VERIFY_CONNECT comes, acknowledges it; a
	// first packet, when given, rides in the acknowledgement's datagram.
	bool Connect(uint32_t data, const std::vector<uint8_t>& firstPacket = {});
	std::vector<uint8_t> UnreliableDatagram(const std::vector<uint8_t>& payload);
	// Acknowledges every reliable command of a datagram the host sent, as
	// if the datagram had left `olderBy` milliseconds before the time it
	// carries.
	std::vector<uint8_t> AcknowledgementOf(const std::vector<uint8_t>& datagram, uint16_t olderBy = 0);
	void Send(const std::vector<uint8_t>& bytes) { m_socket.SendTo(m_serverHost, m_serverPort, bytes); }

	RawSocket& Socket() { return m_socket; }

private:
	void AppendUnreliable(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& payload);

	RawSocket m_socket;
	std::string m_serverHost;
	uint16_t m_serverPort;
	uint16_t m_serverPeerId = 0xFFF;
	uint8_t m_outgoingSession = 0;
	uint16_t m_unreliableSequence = 0;
};

// The stock ENet peer program, driven line by line.
class StockPeer
{
public:
	explicit StockPeer(const char* bindHost = nullptr);
	~StockPeer();

	// Sends a line and reads the answer line.
	std::string Ask(const std::string& line);
	void Tell(const std::string& line);

private:
	FILE* m_in;
	FILE* m_out;
	int m_pid;
};
}
