// A server instance in this process, with the component's creation hooks
// run the way the component loader runs them, serving real loopback
// connections. TLS, HTTP/2 and the per-address limit are checked against the
// real server with curl and openssl (tests/servernet).

#include "HttpServerManager.h"
#include "ProxyAddress.h"
#include "TcpListenManager.h"

#include "ChannelPrints.h"
#include "ComponentLibrary.h"
#include "console/Console.h"
#include "console/ConsoleContext.h"
#include "console/ConsoleVariableManager.h"
#include "se/Security.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{
using namespace std::chrono_literals;

// Runs the component's init functions once, as the loader would.
class ServernetLibrary : public ::testing::Environment
{
public:
	void SetUp() override
	{
		Dl_info info{};
		ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<bool (*)(std::string_view)>(&ky::IsProxyAddress)), &info), 0);
		auto component = InitializeComponentLibrary(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
		ASSERT_TRUE(component.has_value()) << component.error();
		m_component = *component;
	}

private:
	fwRefContainer<Component> m_component;
};

const auto* g_library = ::testing::AddGlobalTestEnvironment(new ServernetLibrary);

class TestInstance : public ky::ServerInstanceBase
{
public:
	TestInstance()
	{
		fwRefContainer<console::Context> context;
		console::CreateContext(console::GetDefaultContext(), &context);
		SetComponent(context);
	}

	const std::string& GetRootPath() override { return m_root; }

private:
	std::string m_root = "/";
};

int FreePort()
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

class Connection
{
public:
	// Retries while the listen is still queued on the stack's loop.
	explicit Connection(int port)
	{
		for (int attempt = 0; attempt < 200 && m_fd < 0; ++attempt)
		{
			m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
			sockaddr_in address{};
			address.sin_family = AF_INET;
			address.sin_port = htons(static_cast<uint16_t>(port));
			address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
			if (connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
			{
				close(m_fd);
				m_fd = -1;
				std::this_thread::sleep_for(10ms);
			}
		}
	}

	~Connection()
	{
		if (m_fd >= 0)
		{
			close(m_fd);
		}
	}

	bool Send(const std::string& bytes) { return send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size()); }

	// Reads until the text holds `wanted`, the peer closes, or `limit` passes.
	std::string ReceiveUntil(const std::string& wanted, std::chrono::milliseconds limit = 5s)
	{
		auto end = std::chrono::steady_clock::now() + limit;
		while (m_received.find(wanted) == std::string::npos && !closed && std::chrono::steady_clock::now() < end)
		{
			pollfd p{m_fd, POLLIN, 0};
			if (poll(&p, 1, 20) != 1)
			{
				continue;
			}
			char buffer[4096];
			ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
			if (n <= 0)
			{
				closed = true;
				break;
			}
			m_received.append(buffer, static_cast<size_t>(n));
		}
		return m_received;
	}

	// True when the server closed the connection within `limit`.
	bool ClosedWithin(std::chrono::milliseconds limit)
	{
		ReceiveUntil(std::string(1, '\0') + "never", limit);
		return closed;
	}

	bool connected() const { return m_fd >= 0; }
	bool closed = false;

private:
	int m_fd = -1;
	std::string m_received;
};

class ListenStack : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_instance = MakeRef<TestInstance>();
		ASSERT_TRUE(ky::ServerInstanceBase::OnServerCreate(m_instance.GetRef()));
		listen = m_instance->GetComponent<ky::TcpListenManager>();
		http = m_instance->GetComponent<ky::HttpServerManager>();
	}

	// The TCP stack first: its connections call into the registry's servers.
	void TearDown() override
	{
		m_instance->SetComponent(fwRefContainer<ky::TcpListenManager>());
		m_instance->SetComponent(fwRefContainer<net::TcpServerManager>());
		listen = {};
		m_instance->SetComponent(fwRefContainer<ky::HttpServerManager>());
		http = {};
		m_instance = {};
	}

	// As the server runs configuration: under the console's principal.
	void Run(const ProgramArguments& command)
	{
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		m_instance->GetComponent<console::Context>()->ExecuteSingleCommandDirect(command);
	}

	std::string Value(const std::string& name)
	{
		auto entry = m_instance->GetComponent<console::Context>()->GetVariableManager()->FindEntryRaw(name);
		return entry ? entry->GetValueString() : "-";
	}

	int Listen()
	{
		int port = FreePort();
		Run({"endpoint_add_tcp", "127.0.0.1:" + std::to_string(port)});
		return port;
	}

	fwRefContainer<ky::TcpListenManager> listen;
	fwRefContainer<ky::HttpServerManager> http;

private:
	fwRefContainer<TestInstance> m_instance;
};

TEST_F(ListenStack, TheFirstEndpointWithAPortBecomesThePrimaryPort)
{
	EXPECT_EQ(Value("netPort"), "0");
	Run({"endpoint_add_tcp", "127.0.0.1:0"});
	EXPECT_EQ(listen->GetPrimaryPort(), 0);

	int port = Listen();
	EXPECT_EQ(listen->GetPrimaryPort(), port);
	EXPECT_EQ(Value("netPort"), std::to_string(port));

	Listen();
	EXPECT_EQ(Value("netPort"), std::to_string(port));
}

TEST_F(ListenStack, AnEndpointWithoutAPortUsesTheDefaultOne)
{
	Run({"endpoint_add_tcp", "127.0.0.1"});
	EXPECT_EQ(listen->GetPrimaryPort(), 30120);
}

TEST_F(ListenStack, TextThatNamesNoAddressAddsNothing)
{
	Run({"endpoint_add_tcp", "not an address at all"});
	Run({"endpoint_add_tcp", "127.0.0.1:99999"});
	// A port with a letter in it, or none at all after the colon, would
	// otherwise listen on its leading digits or on one the system picks.
	Run({"endpoint_add_tcp", "127.0.0.1:3121O"});
	Run({"endpoint_add_tcp", "0.0.0.0:notaport"});
	EXPECT_EQ(listen->GetPrimaryPort(), 0);
}

std::string TakePrints()
{
	return testing_support::ChannelPrints::Take("servernet");
}

TEST_F(ListenStack, EachEndpointSaysWhetherItListensAndWhyNot)
{
	TakePrints();
	int taken = FreePort();
	int blocker = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(taken));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
	ASSERT_EQ(::listen(blocker, 1), 0);

	int port = Listen();
	Run({"endpoint_add_tcp", "127.0.0.1:" + std::to_string(taken)});
	Run({"endpoint_add_tcp", "127.0.0.1:99999"});
	close(blocker);

	// Each line is printed before the command returns.
	EXPECT_EQ(TakePrints(),
	          "Listening on TCP 127.0.0.1:" + std::to_string(port) + ".\n" +
	              "^1Error: Could not listen on TCP 127.0.0.1:" + std::to_string(taken) +
	              ": address already in use (EADDRINUSE).^7\n"
	              "^1Error: Could not read the TCP endpoint \"127.0.0.1:99999\": expected an address and port such as "
	              "0.0.0.0:30120 or [::]:30120, with a port from 1 to 65535.^7\n");
}

TEST_F(ListenStack, RoutesRequestsAndAnswersOtherTargetsWith404)
{
	http->AddEndpoint("/hello", [](const fwRefContainer<net::HttpRequest>& request,
	                               fwRefContainer<net::HttpResponse> response) {
		response->End(std::string("hi from ") + request->GetPath().c_str());
	});
	int port = Listen();

	Connection routed(port);
	routed.Send("GET /HELLO/x HTTP/1.1\r\nHost: a\r\n\r\n");
	EXPECT_NE(routed.ReceiveUntil("hi from /HELLO/x").find("hi from /HELLO/x"), std::string::npos);

	Connection missing(port);
	missing.Send("GET /nope<b> HTTP/1.1\r\nHost: a\r\n\r\n");
	std::string answer = missing.ReceiveUntil("found.");
	EXPECT_EQ(answer.rfind("HTTP/1.1 404", 0), 0u) << answer;
	EXPECT_NE(answer.find("Route /nope<b> not found."), std::string::npos) << answer;
	EXPECT_NE(answer.find("text/plain"), std::string::npos) << answer;
}

TEST_F(ListenStack, BytesThatAreNeitherHttpNorTlsAreClosedWithoutAReply)
{
	int port = Listen();
	Connection connection(port);
	connection.Send("hello there, server\r\n");
	EXPECT_TRUE(connection.ClosedWithin(2s));
	EXPECT_EQ(connection.ReceiveUntil(""), "");
}

TEST_F(ListenStack, AnExternalServerGetsTheProtocolsButNotThePrimaryPort)
{
	int port = FreePort();
	auto address = net::PeerAddress::FromString("127.0.0.1:" + std::to_string(port), 0,
	                                            net::PeerAddress::LookupType::NumericOnly);
	listen->AddExternalServer(listen->GetTcpStack()->CreateServer(*address));
	EXPECT_EQ(listen->GetPrimaryPort(), 0);
	EXPECT_EQ(Value("netPort"), "0");

	Connection connection(port);
	connection.Send("GET /x HTTP/1.1\r\nHost: a\r\n\r\n");
	EXPECT_NE(connection.ReceiveUntil("found.").find("Route /x not found."), std::string::npos);
}

TEST_F(ListenStack, IdleConnectionsCloseAfterTheTcpTimeoutButRoutedOnesWaitForTheirHandler)
{
	Run({"sv_tcpConnectionTimeoutSeconds", "1"});
	EXPECT_EQ(listen->GetTcpStack()->ReadTcpConnectionTimeoutSeconds(), 1);

	fwRefContainer<net::HttpResponse> held;
	http->AddEndpoint("/later", [&held](const fwRefContainer<net::HttpRequest>&, fwRefContainer<net::HttpResponse> response) {
		held = response;
	});
	int port = Listen();

	Connection idle(port);
	idle.Send("GET /");
	Connection routed(port);
	routed.Send("GET /later HTTP/1.1\r\nHost: a\r\n\r\n");

	EXPECT_TRUE(idle.ClosedWithin(3s));
	EXPECT_FALSE(routed.ClosedWithin(1500ms));
	ASSERT_TRUE(held);
	held->End(std::string("done"));
	EXPECT_NE(routed.ReceiveUntil("done").find("done"), std::string::npos);
	held = {};
}

TEST_F(ListenStack, ProcessWideSettingsAreReachedFromTheInstanceContext)
{
	Run({"set", "sv_proxyIPRanges", "10.1.2.3/8 garbage  fd00::1/8"});
	EXPECT_EQ(Value("sv_proxyIPRanges"), "10.0.0.0/8 fd00::/8");
	EXPECT_TRUE(ky::IsProxyAddress("10.9.9.9"));
	EXPECT_TRUE(ky::IsProxyAddress("fd12::1"));
	EXPECT_FALSE(ky::IsProxyAddress("127.0.0.1"));

	Run({"set", "sv_proxyIPRanges", ""});
	EXPECT_FALSE(ky::IsProxyAddress("10.9.9.9"));

	Run({"set", "sv_proxyIPRanges", "127.0.0.0/8 ::1/128"});
	EXPECT_TRUE(ky::IsProxyAddress("127.0.0.1"));
	EXPECT_TRUE(ky::IsProxyAddress("::1"));
	EXPECT_FALSE(ky::IsProxyAddress("127.0.0.1:80"));
	EXPECT_FALSE(ky::IsProxyAddress("192.168.1.1"));

	Run({"set", "sv_httpHandlerConnectionTimeoutSeconds", "42"});
	EXPECT_EQ(http->GetHandlerConnectionTimeoutSeconds(), 42);
	Run({"set", "sv_httpHandlerConnectionTimeoutSeconds", "300"});
}
}
