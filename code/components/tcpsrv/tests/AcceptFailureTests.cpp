// The accept path when a stream cannot be set up after the peer was let
// through: the peer's close is still reported, so a per-address count that
// the accept filter raised comes down again.
//
// Timer allocation never fails on its own, so this test program stands in
// for libuv's uv_timer_init (exported for the libraries to bind to) and
// fails it while a FailingTimers scope is open.

#include "ServerFixture.h"

#include <uv.h>

#include <dlfcn.h>

#include <atomic>

using namespace std::chrono_literals;
using testnet::Client;
using Outcome = testnet::Client::Outcome;

namespace
{
std::atomic<bool> g_failTimers{false};

struct FailingTimers
{
	FailingTimers() { g_failTimers = true; }
	~FailingTimers() { g_failTimers = false; }
};
}

extern "C" __attribute__((visibility("default"))) int uv_timer_init(uv_loop_t* loop, uv_timer_t* timer)
{
	using Init = int (*)(uv_loop_t*, uv_timer_t*);
	static const auto real = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "uv_timer_init"));
	return g_failTimers ? UV_ENOMEM : real(loop, timer);
}

namespace
{
class AcceptFailure : public testnet::ServerTest
{
};

TEST_F(AcceptFailure, APeerLetThroughIsReportedClosedWhenItsTimersCannotBeMade)
{
	std::atomic<int> attempts{0};
	std::atomic<int> closed{0};
	std::atomic<int> connections{0};
	m_manager->OnConnectionAttempt.Connect([&](const net::PeerAddress&) {
		++attempts;
		return true;
	});
	m_manager->OnConnectionClosed.Connect([&](const net::PeerAddress&) { ++closed; });
	int port = testnet::FreePort();
	auto server = Listen(port);
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		++connections;
		stream->Close();
	});

	// A first connection that works, so every worker loop is running before
	// timers start to fail.
	{
		Client client;
		ASSERT_TRUE(client.Connect(port));
		EXPECT_NE(client.WaitForEnd(2s), Outcome::Timeout);
		ASSERT_TRUE(testnet::WaitUntil([&] { return closed.load() == 1; }));
	}

	{
		FailingTimers failing;
		Client client;
		ASSERT_TRUE(client.Connect(port));
		EXPECT_NE(client.WaitForEnd(2s), Outcome::Timeout);
		EXPECT_TRUE(testnet::WaitUntil([&] { return closed.load() == 2; })) << closed.load();
	}
	EXPECT_EQ(attempts.load(), 2);
	EXPECT_EQ(connections.load(), 1);
}
}
