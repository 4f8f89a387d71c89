/*
 * Listens on a loopback port the kernel picks and wraps each accepted connection in an object that
 * owns its socket. Received bytes collect in that object's m_pending, filled by one polling loop
 * with a deadline, and the frame, count and marker readers take them from there. What the frame
 * and count readers leave over stays for the next read, so framed and raw reads can follow each
 * other on one connection.
 */
#pragma once

// A fake relay on loopback for the reverse relay tests: it accepts the
// server's control and worker connections and speaks the framed messages.

#include "ReverseTcpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testrelay
{
using namespace std::chrono_literals;

// A socket on the relay's side of one connection.
class RelaySide
{
public:
	explicit RelaySide(int fd) : m_fd(fd) {}
	// The moved-from object keeps -1, so its destructor closes nothing and the descriptor has one
	// owner.
	RelaySide(RelaySide&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)), m_pending(std::move(other.m_pending)) {}
	~RelaySide()
	{
		if (m_fd >= 0)
		{
			close(m_fd);
		}
	}

	// One send must take all the bytes. MSG_NOSIGNAL turns a write to a closed peer into a failed
	// assertion instead of a SIGPIPE that ends the test process.
	void SendRaw(const std::string& bytes) { ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size())); }

	void SendFrame(const nlohmann::json& message)
	{
		auto frame = net::EncodeMessage(message);
		SendRaw(std::string(frame.begin(), frame.end()));
	}

	// The next frame's JSON, or nothing within the time limit.
	std::optional<nlohmann::json> ReadFrame(std::chrono::milliseconds limit = 5s)
	{
		if (!Fill(4, limit))
		{
			return std::nullopt;
		}
		// Little-endian: bytes 02 01 00 00 give 2 + 256 = 258. Without the uint8_t casts a byte of
		// 0x80 or above could sign-extend and spoil the sum.
		uint32_t length = uint8_t(m_pending[0]) | (uint8_t(m_pending[1]) << 8) | (uint8_t(m_pending[2]) << 16) |
		                  (uint32_t(uint8_t(m_pending[3])) << 24);
		if (!Fill(4 + length, limit))
		{
			return std::nullopt;
		}
		auto text = m_pending.substr(4, length);
		// Only a whole frame is removed; after a timeout the partial one stays for the next call.
		m_pending.erase(0, 4 + length);
		return nlohmann::json::parse(text);
	}

	std::string ReadBytes(size_t count, std::chrono::milliseconds limit = 5s)
	{
		Fill(count, limit);
		auto text = m_pending.substr(0, count);
		m_pending.erase(0, text.size());
		return text;
	}

	// Everything received until `marker` arrived (or the time ran out).
	std::string ReadUntil(const std::string& marker, std::chrono::milliseconds limit = 5s)
	{
		auto end = std::chrono::steady_clock::now() + limit;
		while (m_pending.find(marker) == std::string::npos && std::chrono::steady_clock::now() < end)
		{
			// Asking for one byte more than is held returns as soon as anything arrives, so the
			// marker is looked for after each chunk.
			Fill(m_pending.size() + 1, 50ms);
		}
		return std::exchange(m_pending, std::string());
	}

	bool Closed(std::chrono::milliseconds limit = 5s)
	{
		char byte;
		auto end = std::chrono::steady_clock::now() + limit;
		while (std::chrono::steady_clock::now() < end)
		{
			pollfd p{m_fd, POLLIN, 0};
			if (poll(&p, 1, 50) == 1)
			{
				return recv(m_fd, &byte, 1, 0) <= 0;
			}
		}
		return false;
	}

private:
	// The deadline is set once, so a trickling peer cannot extend it. On false, the bytes that did
	// arrive stay in m_pending.
	bool Fill(size_t size, std::chrono::milliseconds limit)
	{
		auto end = std::chrono::steady_clock::now() + limit;
		while (m_pending.size() < size)
		{
			auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
			pollfd p{m_fd, POLLIN, 0};
			if (left.count() <= 0 || poll(&p, 1, int(left.count())) != 1)
			{
				return false;
			}
			char buffer[4096];
			ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
			if (n <= 0)
			{
				return false;
			}
			m_pending.append(buffer, size_t(n));
		}
		return true;
	}

	int m_fd;
	std::string m_pending;
};

class FakeRelay
{
public:
	FakeRelay()
	{
		m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		int one = 1;
		setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		// The port is still zero here, so the kernel chooses a free one and getsockname reads it
		// back.
		bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
		listen(m_fd, 32);
		socklen_t length = sizeof(address);
		getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
		m_port = ntohs(address.sin_port);
	}
	~FakeRelay() { close(m_fd); }

	std::string Endpoint() const { return "127.0.0.1:" + std::to_string(m_port); }

	std::optional<RelaySide> Accept(std::chrono::milliseconds limit = 5s)
	{
		pollfd p{m_fd, POLLIN, 0};
		if (poll(&p, 1, int(limit.count())) != 1)
		{
			return std::nullopt;
		}
		return RelaySide(accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC));
	}

private:
	int m_fd;
	int m_port;
};

}
