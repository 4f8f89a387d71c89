#pragma once

// Real servers on loopback ports and real clients (curl, nghttp, h2load,
// plain sockets) run as bounded child processes.

#include "HttpServer.h"
#include "TcpServerManager.h"
#include "TestSupport.h"
#include "TestSockets.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace testhttp
{
using testnet::FreePort;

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

// A plain client whose reads stop where the caller says a text is complete.
class Socket : public testnet::Client
{
public:
	// Gives a server that is still starting about two seconds to listen.
	bool Connect(int port) { return Client::Connect(port, std::chrono::seconds(2)); }

	// Reads until `done` says the text is complete, the peer closes or
	// five seconds pass; returns what arrived.
	std::string ReceiveUntil(const std::function<bool(const std::string&)>& done)
	{
		std::string out;
		auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (!done(out) && std::chrono::steady_clock::now() < end)
		{
			pollfd p{Fd(), POLLIN, 0};
			if (poll(&p, 1, 100) != 1)
			{
				continue;
			}
			char buffer[65536];
			ssize_t n = recv(Fd(), buffer, sizeof(buffer), 0);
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
