// The proxy list is empty in this test program (the component's variable is
// not registered), so only the loopback rule exempts peers here; the proxy
// exemption is covered against the real server.

#include "PeerConnectionLimiter.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{
net::PeerAddress Peer(const std::string& text)
{
	auto address = net::PeerAddress::FromString(text, 0, net::PeerAddress::LookupType::NumericOnly);
	EXPECT_TRUE(address) << text;
	return address.value_or(net::PeerAddress());
}

net::PeerAddress Port(const char* host, int port)
{
	std::string text(host);
	return Peer(text.find(':') != std::string::npos ? fmt::format("[{}]:{}", text, port) : fmt::format("{}:{}", text, port));
}

TEST(PeerConnectionLimiter, RefusesTheConnectionOverTheLimitUntilOneCloses)
{
	ky::PeerConnectionLimiter limiter;
	limiter.SetLimit(2);
	EXPECT_TRUE(limiter.OnConnectionAttempt(Port("192.0.2.1", 1000)));
	EXPECT_TRUE(limiter.OnConnectionAttempt(Port("192.0.2.1", 1001)));
	EXPECT_FALSE(limiter.OnConnectionAttempt(Port("192.0.2.1", 1002)));
	// Another address has a count of its own.
	EXPECT_TRUE(limiter.OnConnectionAttempt(Port("192.0.2.2", 1000)));

	limiter.OnConnectionClosed(Port("192.0.2.1", 1000));
	EXPECT_TRUE(limiter.OnConnectionAttempt(Port("192.0.2.1", 1003)));
	EXPECT_EQ(limiter.GetOpenConnections(Peer("192.0.2.1")), 2);
}

TEST(PeerConnectionLimiter, DefaultsToSixteenAndALimitOfZeroRefusesAll)
{
	ky::PeerConnectionLimiter limiter;
	EXPECT_EQ(limiter.GetLimit(), 16);
	for (int i = 0; i < 16; ++i)
	{
		EXPECT_TRUE(limiter.OnConnectionAttempt(Port("198.51.100.1", 2000 + i)));
	}
	EXPECT_FALSE(limiter.OnConnectionAttempt(Port("198.51.100.1", 3000)));

	for (int limit : {0, -5})
	{
		limiter.SetLimit(limit);
		EXPECT_FALSE(limiter.OnConnectionAttempt(Port("198.51.100.2", 1))) << limit;
	}
	EXPECT_EQ(limiter.GetTrackedAddresses(), 1u);
}

TEST(PeerConnectionLimiter, LoopbackIpv4IsNeverLimitedButIpv6LoopbackIs)
{
	ky::PeerConnectionLimiter limiter;
	limiter.SetLimit(0);
	EXPECT_TRUE(limiter.OnConnectionAttempt(Port("127.0.0.1", 1)));
	EXPECT_TRUE(limiter.OnConnectionAttempt(Port("127.200.3.4", 1)));
	EXPECT_FALSE(limiter.OnConnectionAttempt(Peer("[::1]:1")));
	EXPECT_FALSE(limiter.OnConnectionAttempt(Peer("[::ffff:127.0.0.1]:1")));
	EXPECT_EQ(limiter.GetTrackedAddresses(), 0u);
}

TEST(PeerConnectionLimiter, ClosesOfUncountedConnectionsChangeNoCount)
{
	ky::PeerConnectionLimiter limiter;
	limiter.SetLimit(1);
	ASSERT_TRUE(limiter.OnConnectionAttempt(Port("192.0.2.9", 500)));

	// A close for a connection that was never counted (another port of the
	// address, arriving while the address was still a trusted proxy), and a
	// second close of the same connection.
	limiter.OnConnectionClosed(Port("192.0.2.9", 501));
	EXPECT_EQ(limiter.GetOpenConnections(Peer("192.0.2.9")), 1);
	EXPECT_FALSE(limiter.OnConnectionAttempt(Port("192.0.2.9", 502)));

	limiter.OnConnectionClosed(Port("192.0.2.9", 500));
	limiter.OnConnectionClosed(Port("192.0.2.9", 500));
	EXPECT_EQ(limiter.GetOpenConnections(Peer("192.0.2.9")), 0);
	EXPECT_TRUE(limiter.OnConnectionAttempt(Port("192.0.2.9", 503)));
	EXPECT_FALSE(limiter.OnConnectionAttempt(Port("192.0.2.9", 504)));
}

TEST(PeerConnectionLimiter, ForgetsAnAddressWithNoConnectionLeft)
{
	ky::PeerConnectionLimiter limiter;
	for (int i = 0; i < 100; ++i)
	{
		auto peer = Port(fmt::format("2001:db8::{:x}", i + 1).c_str(), 40000);
		ASSERT_TRUE(limiter.OnConnectionAttempt(peer));
		limiter.OnConnectionClosed(peer);
	}
	EXPECT_EQ(limiter.GetTrackedAddresses(), 0u);
}

TEST(PeerConnectionLimiter, ABlockedAddressIsRefusedAndRemembered)
{
	ky::PeerConnectionLimiter limiter;
	ASSERT_TRUE(limiter.OnConnectionAttempt(Port("203.0.113.5", 10)));
	limiter.BlockPeer(Peer("203.0.113.5:0"));
	EXPECT_FALSE(limiter.OnConnectionAttempt(Port("203.0.113.5", 11)));

	// The open connection closes normally, and the block outlives it.
	limiter.OnConnectionClosed(Port("203.0.113.5", 10));
	EXPECT_EQ(limiter.GetOpenConnections(Peer("203.0.113.5")), 0);
	EXPECT_FALSE(limiter.OnConnectionAttempt(Port("203.0.113.5", 12)));

	// Blocking an address never seen before.
	limiter.BlockPeer(Peer("203.0.113.6:0"));
	EXPECT_FALSE(limiter.OnConnectionAttempt(Port("203.0.113.6", 1)));
	EXPECT_EQ(limiter.GetTrackedAddresses(), 2u);
}

TEST(PeerConnectionLimiter, AnIpv6PeerNeverSharesTheCountOfAnIpv4One)
{
	ky::PeerConnectionLimiter limiter;
	limiter.SetLimit(1);
	// Same sixteen key bytes once the IPv4 address is padded with zeros.
	ASSERT_TRUE(limiter.OnConnectionAttempt(Port("1.2.3.4", 1)));
	EXPECT_TRUE(limiter.OnConnectionAttempt(Peer("[102:304::]:1")));
}

TEST(PeerConnectionLimiter, ConcurrentAttemptsNeverPassTheLimit)
{
	ky::PeerConnectionLimiter limiter;
	limiter.SetLimit(50);
	std::atomic<int> accepted{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; ++t)
	{
		threads.emplace_back([&, t] {
			for (int i = 0; i < 100; ++i)
			{
				if (limiter.OnConnectionAttempt(Port("192.0.2.77", t * 1000 + i)))
				{
					++accepted;
				}
			}
		});
	}
	for (auto& thread : threads)
	{
		thread.join();
	}
	EXPECT_EQ(accepted.load(), 50);
	EXPECT_EQ(limiter.GetOpenConnections(Peer("192.0.2.77")), 50);
}
}
