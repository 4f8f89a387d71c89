#pragma once

// Real servers on loopback ports and real clients (curl, nghttp, h2load,
// plain sockets) run as bounded child processes.

#include "HttpServer.h"
#include "TcpServerManager.h"
#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace testhttp
{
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

struct CommandResult
{
	int exitCode = -1;
	std::string output;
};

// Runs a shell command with stderr folded into stdout; `timeout` bounds it.
inline CommandResult RunCommand(const std::string& command, int seconds = 20)
{
	CommandResult result;
	std::string bounded = "timeout " + std::to_string(seconds) + " " + command + " 2>&1";
	FILE* pipe = popen(bounded.c_str(), "r");
	if (!pipe)
	{
		return result;
	}
	char buffer[4096];
	for (size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
	{
		result.output.append(buffer, n);
	}
	int status = pclose(pipe);
	result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return result;
}

class Socket
{
public:
	~Socket()
	{
		if (m_fd >= 0)
		{
			close(m_fd);
		}
	}

	bool Connect(int port)
	{
		for (int attempt = 0; attempt < 200; ++attempt)
		{
			m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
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

	bool Send(std::string_view bytes)
	{
		while (!bytes.empty())
		{
			ssize_t n = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
			if (n <= 0)
			{
				return false;
			}
			bytes.remove_prefix(static_cast<size_t>(n));
		}
		return true;
	}

	// Reads until `done` says the text is complete, the peer closes or
	// five seconds pass; returns what arrived.
	std::string ReceiveUntil(const std::function<bool(const std::string&)>& done)
	{
		std::string out;
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (!done(out) && std::chrono::steady_clock::now() < end)
		{
			pollfd p{m_fd, POLLIN, 0};
			if (poll(&p, 1, 100) != 1)
			{
				continue;
			}
			char buffer[65536];
			ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
			if (n <= 0)
			{
				peerClosed = true;
				break;
			}
			out.append(buffer, static_cast<size_t>(n));
		}
		return out;
	}

	bool peerClosed = false;

private:
	int m_fd = -1;
};

// A TCP server on a free loopback port carrying one HTTP server.
template<typename TServer>
class LoopbackServer
{
public:
	LoopbackServer()
	{
		m_manager = MakeRef<net::TcpServerManager>();
		port = FreePort();
		m_tcp = m_manager->CreateServer(Loopback(port));
		http = MakeRef<TServer>();
		http->AttachToServer(m_tcp);
		// Connects once the listen has happened on the accept loop.
		Socket probe;
		probe.Connect(port);
	}

	~LoopbackServer()
	{
		m_manager.reset();
		m_tcp.reset();
	}

	std::string Url(std::string_view path) const { return fmt::format("http://127.0.0.1:{}{}", port, path); }

	int port = 0;
	fwRefContainer<TServer> http;

private:
	fwRefContainer<net::TcpServerManager> m_manager;
	fwRefContainer<net::TcpServer> m_tcp;
};
}
