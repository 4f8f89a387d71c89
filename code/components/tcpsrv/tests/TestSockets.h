#pragma once

// Blocking loopback clients for the server tests. Every wait is bounded.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace testnet
{
// A port that was free a moment ago (bound to port 0, then released).
inline int FreePort()
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
	socklen_t length = sizeof(address);
	getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
	close(fd);
	return ntohs(address.sin_port);
}

inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
	auto end = std::chrono::steady_clock::now() + limit;
	while (std::chrono::steady_clock::now() < end)
	{
		if (condition())
		{
			return true;
		}
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
	return condition();
}

class Client
{
public:
	Client() = default;
	Client(const Client&) = delete;
	Client(Client&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
	~Client()
	{
		if (m_fd >= 0)
		{
			close(m_fd);
		}
	}

	// Retries while the server is still starting to listen.
	bool Connect(int port, std::chrono::milliseconds limit = std::chrono::seconds(5))
	{
		auto end = std::chrono::steady_clock::now() + limit;
		while (std::chrono::steady_clock::now() < end)
		{
			m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
			int one = 1;
			setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
			sockaddr_in address{};
			address.sin_family = AF_INET;
			address.sin_port = htons(static_cast<uint16_t>(port));
			address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
			{
				return true;
			}
			close(m_fd);
			m_fd = -1;
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
		return false;
	}

	bool Send(const std::string& bytes)
	{
		size_t sent = 0;
		while (sent < bytes.size())
		{
			ssize_t n = send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
			if (n <= 0)
			{
				return false;
			}
			sent += static_cast<size_t>(n);
		}
		return true;
	}

	enum class Outcome
	{
		Data,
		Closed,
		Reset,
		Timeout,
	};

	// Reads until `wanted` bytes arrived, the peer closed, or the time ran out.
	Outcome Receive(std::string& out, size_t wanted, std::chrono::milliseconds limit = std::chrono::seconds(5))
	{
		auto end = std::chrono::steady_clock::now() + limit;
		while (out.size() < wanted)
		{
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
			if (left.count() <= 0)
			{
				return Outcome::Timeout;
			}
			pollfd p{m_fd, POLLIN, 0};
			if (poll(&p, 1, static_cast<int>(left.count())) != 1)
			{
				return Outcome::Timeout;
			}
			char buffer[65536];
			ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
			if (n == 0)
			{
				return Outcome::Closed;
			}
			if (n < 0)
			{
				return errno == ECONNRESET ? Outcome::Reset : Outcome::Closed;
			}
			out.append(buffer, static_cast<size_t>(n));
		}
		return Outcome::Data;
	}

	// Waits for the end of the connection, discarding data.
	Outcome WaitForEnd(std::chrono::milliseconds limit)
	{
		std::string sink;
		return Receive(sink, SIZE_MAX, limit);
	}

	// Sends a byte every `every` until a send fails or `limit` passes; true
	// when one failed. The first byte after the peer's close draws a reset,
	// which the next send reports.
	bool TrickleUntilCut(std::chrono::milliseconds limit, std::chrono::milliseconds every = std::chrono::milliseconds(100))
	{
		auto end = std::chrono::steady_clock::now() + limit;
		while (std::chrono::steady_clock::now() < end)
		{
			if (send(m_fd, "t", 1, MSG_NOSIGNAL) < 0)
			{
				return true;
			}
			std::this_thread::sleep_for(every);
		}
		return false;
	}

	struct Flood
	{
		bool cut = false;
		size_t sent = 0;
		std::string received;
	};

	// Sends as fast as the peer takes, reading what arrives meanwhile, until
	// the connection fails or `limit` passes.
	Flood FloodUntilCut(std::chrono::milliseconds limit)
	{
		Flood flood;
		const std::string chunk(65536, 'f');
		bool ended = false;
		auto end = std::chrono::steady_clock::now() + limit;
		while (!flood.cut && std::chrono::steady_clock::now() < end)
		{
			pollfd p{m_fd, static_cast<short>(ended ? POLLOUT : POLLIN | POLLOUT), 0};
			if (poll(&p, 1, 100) < 0)
			{
				break;
			}
			if (p.revents & POLLIN)
			{
				char buffer[65536];
				ssize_t n = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
				if (n > 0)
				{
					flood.received.append(buffer, static_cast<size_t>(n));
				}
				ended = ended || n == 0;
				flood.cut = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
			}
			if (!flood.cut && (p.revents & (POLLOUT | POLLERR | POLLHUP)))
			{
				ssize_t n = send(m_fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
				if (n > 0)
				{
					flood.sent += static_cast<size_t>(n);
				}
				flood.cut = n < 0 && errno != EAGAIN && errno != EWOULDBLOCK;
			}
		}
		return flood;
	}

	int Fd() const { return m_fd; }

private:
	int m_fd = -1;
};

// True once a connection to the port succeeds within the limit.
inline bool WaitForListen(int port, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
	return Client().Connect(port, limit);
}
}
