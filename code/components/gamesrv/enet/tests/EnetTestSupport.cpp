/*
 * Gives the tests three ways to act as the other end of an ENet connection. A TestHost runs a real
 * ENet host, touched only inside OnNetwork, and keeps its events until a test waits for them. A
 * RawClient writes protocol bytes by hand over a plain UDP socket; its Connect must succeed first,
 * because later datagrams carry the peer id and session it learned. A StockPeer runs a separate
 * program and exchanges text lines with it over two pipes.
 */
#include "EnetTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <thread>

namespace ky::enet::test
{
// Takes IPv6 text only, so an IPv4 host must be written in mapped form, such as ::ffff:127.0.0.1.
// Text that does not parse fails the test but still returns, with an all-zero host.
ENetAddress ParseAddress(const std::string& host, uint16_t port)
{
	ENetAddress address{};
	in6_addr parsed{};
	EXPECT_EQ(inet_pton(AF_INET6, host.c_str(), &parsed), 1) << host;
	std::memcpy(address.host, &parsed, 16);
	address.port = port;
	return address;
}

TestHost::TestHost(const char* bindHost, size_t peers, Service service)
{
	ENetAddress address = ParseAddress(bindHost, 0);
	OnNetwork([&] {
		// Port 0 lets the system choose a port. The host has two channels and no bandwidth limit.
		m_host = enet_host_create(&address, peers, 2, 0, 0);
		if (m_host && service == Service::ByTimer)
		{
			// On the heap, because libuv keeps using the handle after uv_close until the close
			// callback runs, which can be after this object is gone.
			m_timer = new uv_timer_t{};
			m_timer->data = this;
			uv_timer_init(Instance<net::UvLoopManager>::Get()->GetOrCreate("svNetwork")->GetLoop(), m_timer);
			uv_timer_start(m_timer, [](uv_timer_t* timer) { static_cast<TestHost*>(timer->data)->ServiceNow(); }, 1, 1);
		}
	});
	EXPECT_NE(m_host, nullptr);
}

TestHost::~TestHost()
{
	// The timer stops before the host goes, since its callback services the host. Events nobody
	// waited for still own their packets, so those are freed here.
	OnNetwork([this] {
		if (m_timer)
		{
			uv_timer_stop(m_timer);
			uv_close(reinterpret_cast<uv_handle_t*>(m_timer),
			         [](uv_handle_t* handle) { delete reinterpret_cast<uv_timer_t*>(handle); });
		}
		for (ENetEvent& event : m_events)
		{
			if (event.packet)
			{
				enet_packet_destroy(event.packet);
			}
		}
		enet_host_destroy(m_host);
	});
}

void TestHost::ServiceNow()
{
	// A zero timeout keeps the network thread from blocking. The loop ends when nothing is left or
	// when ENet reports an error.
	ENetEvent event;
	while (enet_host_service(m_host, &event, 0) > 0)
	{
		m_events.push_back(event);
	}
}

// Takes the oldest event of the type and leaves the others queued in their order. A packet in the
// returned event then belongs to the caller. The first look comes before the deadline check, so
// even a zero limit looks once.
std::optional<ENetEvent> TestHost::WaitFor(ENetEventType type, std::chrono::milliseconds limit)
{
	auto deadline = std::chrono::steady_clock::now() + limit;
	do
	{
		auto found = OnNetwork([&]() -> std::optional<ENetEvent> {
			// Without a timer the host makes progress here only while somebody waits on it.
			if (!m_timer)
			{
				ServiceNow();
			}
			for (auto it = m_events.begin(); it != m_events.end(); ++it)
			{
				if (it->type == type)
				{
					ENetEvent event = *it;
					m_events.erase(it);
					return event;
				}
			}
			return std::nullopt;
		});
		if (found)
		{
			return found;
		}
		// Sleeps outside OnNetwork, so the network loop stays free to run between looks.
		std::this_thread::sleep_for(2ms);
	} while (std::chrono::steady_clock::now() < deadline);
	return std::nullopt;
}

RawSocket::RawSocket(int family, const char* bindHost) : m_family(family)
{
	m_fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	sockaddr_storage address{};
	socklen_t length;
	if (family == AF_INET)
	{
		auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
		v4->sin_family = AF_INET;
		inet_pton(AF_INET, bindHost ? bindHost : "127.0.0.1", &v4->sin_addr);
		length = sizeof(sockaddr_in);
	}
	else
	{
		auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
		v6->sin6_family = AF_INET6;
		inet_pton(AF_INET6, bindHost ? bindHost : "::1", &v6->sin6_addr);
		length = sizeof(sockaddr_in6);
	}
	EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), length), 0) << strerror(errno);
	// The port was bound as zero, so the one the kernel picked is read back.
	getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
	m_port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
	                                 : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
}

RawSocket::~RawSocket()
{
	close(m_fd);
}

void RawSocket::SendTo(const std::string& host, uint16_t port, const std::vector<uint8_t>& bytes)
{
	sockaddr_storage address{};
	socklen_t length;
	if (m_family == AF_INET)
	{
		auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
		v4->sin_family = AF_INET;
		v4->sin_port = htons(port);
		inet_pton(AF_INET, host.c_str(), &v4->sin_addr);
		length = sizeof(sockaddr_in);
	}
	else
	{
		auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
		v6->sin6_family = AF_INET6;
		v6->sin6_port = htons(port);
		inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr);
		length = sizeof(sockaddr_in6);
	}
	ASSERT_EQ(sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), length),
	          static_cast<ssize_t>(bytes.size()))
	    << strerror(errno);
}

// Gives nothing on a timeout or a socket error. An empty datagram is still a result, with no
// bytes.
std::optional<std::vector<uint8_t>> RawSocket::Receive(std::chrono::milliseconds limit)
{
	pollfd wait{m_fd, POLLIN, 0};
	if (poll(&wait, 1, static_cast<int>(limit.count())) <= 0)
	{
		return std::nullopt;
	}
	// Larger than any UDP payload, so a datagram is never cut short.
	std::vector<uint8_t> bytes(65536);
	sockaddr_storage from{};
	socklen_t fromLength = sizeof(from);
	ssize_t length = recvfrom(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
	if (length < 0)
	{
		return std::nullopt;
	}
	m_lastSenderPort = ntohs(from.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&from)->sin_port
	                                                   : reinterpret_cast<sockaddr_in6*>(&from)->sin6_port);
	bytes.resize(static_cast<size_t>(length));
	return bytes;
}

namespace
{
// Network byte order, high byte first: 0x1234 becomes 12 34.
void PutU16(std::vector<uint8_t>& bytes, uint16_t value)
{
	bytes.push_back(static_cast<uint8_t>(value >> 8));
	bytes.push_back(static_cast<uint8_t>(value));
}

void PutU32(std::vector<uint8_t>& bytes, uint32_t value)
{
	PutU16(bytes, static_cast<uint16_t>(value >> 16));
	PutU16(bytes, static_cast<uint16_t>(value));
}

// The caller must have checked that offset + 1 is inside the datagram.
uint16_t GetU16(const std::vector<uint8_t>& bytes, size_t offset)
{
	return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}
}

RawClient::RawClient(int family, std::string serverHost, uint16_t serverPort)
    : m_socket(family), m_serverHost(std::move(serverHost)), m_serverPort(serverPort)
{
}

// Lays out a 4-byte header and a 48-byte CONNECT command, 52 bytes in all, field by field in
// ENet's wire order.
std::vector<uint8_t> RawClient::ConnectDatagram(uint32_t data) const
{
	std::vector<uint8_t> bytes;
	// 0x8000 flags the sent time and 0x0FFF is the peer id of a sender that has none yet.
	PutU16(bytes, 0x8FFF);  // no peer yet, sent time present
	PutU16(bytes, 1);       // sent time
	bytes.push_back(ENET_PROTOCOL_COMMAND_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE);
	// Channel 0xFF carries commands of the connection itself.
	bytes.push_back(0xFF);
	PutU16(bytes, 1);       // reliable sequence
	PutU16(bytes, 0);       // our peer id
	bytes.push_back(0xFF);  // incoming session
	bytes.push_back(0xFF);  // outgoing session
	PutU32(bytes, 1400);    // mtu
	PutU32(bytes, 65536);   // window
	PutU32(bytes, 2);       // channels
	PutU32(bytes, 0);
	PutU32(bytes, 0);
	PutU32(bytes, 5000);
	PutU32(bytes, 2);
	PutU32(bytes, 2);
	// New on each call, because ENet ignores a CONNECT that repeats the address and connect id of
	// a peer it already has.
	PutU32(bytes, std::random_device{}());  // connect id
	PutU32(bytes, data);
	return bytes;
}

// Returns true once the acknowledgement is sent, not once the server has handled it, so a test
// must still wait for the peer to appear.
bool RawClient::Connect(uint32_t data, const std::vector<uint8_t>& firstPacket)
{
	Send(ConnectDatagram(data));
	auto verify = m_socket.Receive(2000ms);
	// Header with sent time, then VERIFY_CONNECT.
	if (!verify || verify->size() < 4 + sizeof(ENetProtocolVerifyConnect) ||
	    ((*verify)[4] & ENET_PROTOCOL_COMMAND_MASK) != ENET_PROTOCOL_COMMAND_VERIFY_CONNECT)
	{
		return false;
	}
	// The command starts at byte 4: its peer id is at 8 and 9, the incoming session at 10 and the
	// outgoing session at 11.
	uint16_t sentTime = GetU16(*verify, 2);
	m_serverPeerId = GetU16(*verify, 8);
	m_outgoingSession = (*verify)[11];

	std::vector<uint8_t> ack;
	// The session sits above the 12-bit peer id: peer 2 in session 1 gives 0x1002. With no
	// sent-time flag the header is these two bytes alone.
	PutU16(ack, static_cast<uint16_t>(m_serverPeerId | (m_outgoingSession << ENET_PROTOCOL_HEADER_SESSION_SHIFT)));
	ack.push_back(ENET_PROTOCOL_COMMAND_ACKNOWLEDGE);
	ack.push_back(0xFF);
	// VERIFY_CONNECT is the server's first reliable command on the connection, so its number is 1.
	PutU16(ack, 1);
	PutU16(ack, 1);
	PutU16(ack, sentTime);
	if (!firstPacket.empty())
	{
		AppendUnreliable(ack, firstPacket);
	}
	Send(ack);
	return true;
}

// Walks the commands packed one after another and stops at the first that is unknown or does not
// fit, keeping those before it.
std::vector<DatagramCommand> CommandsOf(const std::vector<uint8_t>& datagram)
{
	std::vector<DatagramCommand> commands;
	if (datagram.size() < sizeof(uint16_t))
	{
		return commands;
	}
	uint16_t word = GetU16(datagram, 0);
	size_t at = (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME) ? sizeof(ENetProtocolHeader) : sizeof(uint16_t);
	while (at + sizeof(ENetProtocolCommandHeader) <= datagram.size())
	{
		ENetProtocol command;
		std::memcpy(&command, datagram.data() + at, std::min(sizeof(command), datagram.size() - at));
		uint8_t number = command.header.command & ENET_PROTOCOL_COMMAND_MASK;
		// The mask lets through numbers past ENet's table, so they are checked before the lookup.
		// A size of 0 ends the walk, which could not advance otherwise.
		size_t size = number < ENET_PROTOCOL_COMMAND_COUNT ? enet_protocol_command_size(number) : 0;
		size_t data = number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE     ? ntohs(command.sendReliable.dataLength)
		              : number == ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE ? ntohs(command.sendUnreliable.dataLength)
		                                                                : 0;
		if (size == 0 || at + size + data > datagram.size())
		{
			break;
		}
		commands.push_back({number, command.header.channelID, ntohs(command.header.reliableSequenceNumber),
		                    data > 0 ? datagram[at + size] : uint8_t(0)});
		at += size + data;
	}
	return commands;
}

// Echoes the sent time moved back by olderBy, which lengthens the round trip the server measures:
// 1000 with 300 is echoed as 700. The subtraction wraps at 16 bits, as the sent time does. A
// datagram without a sent time yields the bare header.
std::vector<uint8_t> RawClient::AcknowledgementOf(const std::vector<uint8_t>& datagram, uint16_t olderBy)
{
	std::vector<uint8_t> ack;
	PutU16(ack, static_cast<uint16_t>(m_serverPeerId | (m_outgoingSession << ENET_PROTOCOL_HEADER_SESSION_SHIFT)));
	if (datagram.size() < sizeof(ENetProtocolHeader) || !(GetU16(datagram, 0) & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME))
	{
		return ack;
	}
	uint16_t sentTime = static_cast<uint16_t>(GetU16(datagram, 2) - olderBy);
	for (const DatagramCommand& command : CommandsOf(datagram))
	{
		if (command.number == ENET_PROTOCOL_COMMAND_PING || command.number == ENET_PROTOCOL_COMMAND_SEND_RELIABLE)
		{
			ack.push_back(ENET_PROTOCOL_COMMAND_ACKNOWLEDGE);
			ack.push_back(command.channelID);
			PutU16(ack, command.reliableSequenceNumber);
			PutU16(ack, command.reliableSequenceNumber);
			PutU16(ack, sentTime);
		}
	}
	return ack;
}

std::vector<uint8_t> RawClient::UnreliableDatagram(const std::vector<uint8_t>& payload)
{
	std::vector<uint8_t> bytes;
	PutU16(bytes, static_cast<uint16_t>(m_serverPeerId | (m_outgoingSession << ENET_PROTOCOL_HEADER_SESSION_SHIFT)));
	AppendUnreliable(bytes, payload);
	return bytes;
}

void RawClient::AppendUnreliable(std::vector<uint8_t>& bytes, const std::vector<uint8_t>& payload)
{
	bytes.push_back(ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE);
	bytes.push_back(0);
	PutU16(bytes, 0);
	// Raised before use, because ENet discards an unreliable packet whose number is not above the
	// last one on its channel.
	PutU16(bytes, ++m_unreliableSequence);
	PutU16(bytes, static_cast<uint16_t>(payload.size()));
	bytes.insert(bytes.end(), payload.begin(), payload.end());
}

StockPeer::StockPeer(const char* bindHost)
{
	int toChild[2], fromChild[2];
	// Close-on-exec keeps these ends out of the programs started later, where a stray copy would
	// hold a pipe open. The dup2 copies lack the flag and survive the exec.
	EXPECT_EQ(pipe2(toChild, O_CLOEXEC), 0);
	EXPECT_EQ(pipe2(fromChild, O_CLOEXEC), 0);
	m_pid = fork();
	if (m_pid == 0)
	{
		dup2(toChild[0], STDIN_FILENO);
		dup2(fromChild[1], STDOUT_FILENO);
		if (bindHost)
		{
			execl(STOCK_PEER_PATH, STOCK_PEER_PATH, "--bind", bindHost, nullptr);
		}
		else
		{
			execl(STOCK_PEER_PATH, STOCK_PEER_PATH, nullptr);
		}
		// Reached only if exec failed. It skips the parent's exit handlers and buffered output,
		// and Ask then sees end of file.
		_exit(127);
	}
	// With the child's ends closed here, reading ends when the child exits instead of blocking.
	close(toChild[0]);
	close(fromChild[1]);
	m_in = fdopen(toChild[1], "w");
	m_out = fdopen(fromChild[0], "r");
}

StockPeer::~StockPeer()
{
	Tell("quit");
	fclose(m_in);
	fclose(m_out);
	// The program ends on quit; a hung one is stopped after a bounded wait.
	for (int i = 0; i < 200; ++i)
	{
		// Polls for up to two seconds, 200 times 10 ms, and reaps the child so no zombie stays.
		if (waitpid(m_pid, nullptr, WNOHANG) == m_pid)
		{
			return;
		}
		std::this_thread::sleep_for(10ms);
	}
	kill(m_pid, SIGKILL);
	waitpid(m_pid, nullptr, 0);
}

void StockPeer::Tell(const std::string& line)
{
	std::fprintf(m_in, "%s\n", line.c_str());
	// A pipe stream is buffered, so without the flush the child might not see the line.
	std::fflush(m_in);
}

// Blocks until a line or end of file comes, so it suits only commands that answer with one line;
// others go through Tell.
std::string StockPeer::Ask(const std::string& line)
{
	Tell(line);
	char answer[256] = {};
	if (!std::fgets(answer, sizeof(answer), m_out))
	{
		return "eof";
	}
	std::string text(answer);
	while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
	{
		text.pop_back();
	}
	return text;
}
}
