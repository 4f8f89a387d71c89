#pragma once

// A manager per test on the shared "default" accept loop, plus helpers that
// start servers on free loopback ports and capture the library's traces.

#include "TcpServerManager.h"

#include "TestSockets.h"

#include "console/Console.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace testnet
{
// Print listeners cannot be removed, so one listener collects for all tests.
class TraceLog
{
public:
	static TraceLog& Get()
	{
		static TraceLog log;
		return log;
	}

	bool Contains(const std::string& text)
	{
		std::lock_guard lock(m_mutex);
		for (const auto& line : m_lines)
		{
			if (line.find(text) != std::string::npos)
			{
				return true;
			}
		}
		return false;
	}

private:
	TraceLog()
	{
		CoreAddPrintListener([this](std::string_view channel, const char* text) {
			std::lock_guard lock(m_mutex);
			m_lines.push_back(std::string(channel) + ": " + text);
		});
	}

	std::mutex m_mutex;
	std::vector<std::string> m_lines;
};

inline net::PeerAddress Loopback(int port)
{
	return *net::PeerAddress::FromString(fmt::sprintf("127.0.0.1:%d", port), 0,
	                                     net::PeerAddress::LookupType::NumericOnly);
}

// Replies every chunk back to its sender.
inline void EchoConnections(const fwRefContainer<net::TcpServer>& server)
{
	server->SetConnectionCallback([](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw](const std::vector<uint8_t>& bytes) { raw->Write(bytes); });
	});
}

class ServerTest : public testing::Test
{
protected:
	void SetUp() override
	{
		TraceLog::Get();
		m_manager = MakeRef<net::TcpServerManager>();
	}

	void TearDown() override { m_manager.reset(); }

	fwRefContainer<net::TcpServer> Listen(int port) { return m_manager->CreateServer(Loopback(port)); }

	fwRefContainer<net::TcpServerManager> m_manager;
};
}
