#include "SegmentCount.h"
#include "ServerFixture.h"

#include "UvTcpServer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <poll.h>
#include <sys/resource.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>

using namespace std::chrono_literals;
using testnet::Client;
using Outcome = testnet::Client::Outcome;

namespace
{
class UvTcp : public testnet::ServerTest
{
};

TEST(UvTcpServer, WorkerCountIsHalfTheHardwareThreadsFromOneToEight)
{
	struct Case
	{
		unsigned threads;
		int workers;
	};
	for (auto c : {Case{0, 1}, Case{1, 1}, Case{3, 1}, Case{4, 2}, Case{15, 7}, Case{16, 8}, Case{32, 8}})
	{
		EXPECT_EQ(net::UvTcpServer::GetWorkerCount(c.threads), c.workers) << c.threads;
	}
}

TEST_F(UvTcp, EchoesOnANamedWorkerLoopThread)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	std::mutex mutex;
	std::set<std::string> threadNames;
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([&, raw](const std::vector<uint8_t>& bytes) {
			char name[16] = {};
			pthread_getname_np(pthread_self(), name, sizeof(name));
			{
				std::lock_guard lock(mutex);
				threadNames.insert(name);
			}
			raw->Write(bytes);
		});
	});

	for (int i = 0; i < 4; ++i)
	{
		Client client;
		ASSERT_TRUE(client.Connect(port));
		ASSERT_TRUE(client.Send("hello"));
		std::string reply;
		ASSERT_EQ(client.Receive(reply, 5), Outcome::Data);
		EXPECT_EQ(reply, "hello");
	}
	std::lock_guard lock(mutex);
	for (const auto& name : threadNames)
	{
		EXPECT_EQ(name.rfind("UV loop: tcp", 0), 0u) << name;
	}
}

TEST_F(UvTcp, ServesTheFirstConnectionEvenBeforeWorkersRegistered)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	testnet::EchoConnections(server);

	// Connect as soon as the port accepts: the workers may still be starting.
	Client client;
	ASSERT_TRUE(client.Connect(port));
	ASSERT_TRUE(client.Send("early"));
	std::string reply;
	EXPECT_EQ(client.Receive(reply, 5), Outcome::Data);
	EXPECT_EQ(reply, "early");
}

TEST_F(UvTcp, ABurstOfConnectionsEachReachesItsOwnStreamWithItsOwnPeer)
{
	// Connections accepted together reach a worker in one read of its pipe:
	// each must still become a stream of its own, on its own socket.
	int port = testnet::FreePort();
	auto server = Listen(port);
	server->SetConnectionCallback([](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw](const std::vector<uint8_t>&) {
			raw->Write(std::to_string(raw->GetPeerAddress().GetPort()) + "\n");
		});
	});

	constexpr int kClients = 96;
	std::vector<Client> clients(kClients);
	for (auto& client : clients)
	{
		ASSERT_TRUE(client.Connect(port));
	}
	for (auto& client : clients)
	{
		ASSERT_TRUE(client.Send("x"));
	}
	for (auto& client : clients)
	{
		sockaddr_in local{};
		socklen_t length = sizeof(local);
		ASSERT_EQ(getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&local), &length), 0);
		std::string expected = std::to_string(ntohs(local.sin_port)) + "\n";
		std::string reply;
		ASSERT_EQ(client.Receive(reply, expected.size()), Outcome::Data);
		EXPECT_EQ(reply, expected);
	}
}

TEST_F(UvTcp, IdleClientIsClosedAfterTheTimeout)
{
	m_manager->SetTcpConnectionTimeoutSeconds(1);
	int port = testnet::FreePort();
	auto server = Listen(port);
	testnet::EchoConnections(server);

	Client client;
	ASSERT_TRUE(client.Connect(port));
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(client.WaitForEnd(5s), Outcome::Closed);
	auto waited = std::chrono::steady_clock::now() - start;
	EXPECT_GE(waited, 900ms);
	EXPECT_LE(waited, 3s);
}

TEST_F(UvTcp, TrafficKeepsTheIdleTimerFromFiring)
{
	m_manager->SetTcpConnectionTimeoutSeconds(1);
	int port = testnet::FreePort();
	auto server = Listen(port);
	testnet::EchoConnections(server);

	Client client;
	ASSERT_TRUE(client.Connect(port));
	for (int i = 0; i < 6; ++i)
	{
		ASSERT_TRUE(client.Send("x"));
		std::string reply;
		ASSERT_EQ(client.Receive(reply, 1, 2s), Outcome::Data) << i;
		std::this_thread::sleep_for(400ms);
	}
}

TEST_F(UvTcp, ZeroTimeoutClosesRightAfterAccept)
{
	m_manager->SetTcpConnectionTimeoutSeconds(0);
	int port = testnet::FreePort();
	auto server = Listen(port);
	testnet::EchoConnections(server);

	Client client;
	ASSERT_TRUE(client.Connect(port));
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
}

TEST_F(UvTcp, ChangedTimeoutAppliesOnlyToLaterConnections)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	testnet::EchoConnections(server);

	Client early;
	ASSERT_TRUE(early.Connect(port));
	ASSERT_TRUE(early.Send("a"));
	std::string reply;
	ASSERT_EQ(early.Receive(reply, 1), Outcome::Data);

	m_manager->SetTcpConnectionTimeoutSeconds(0);
	Client late;
	ASSERT_TRUE(late.Connect(port));
	EXPECT_EQ(late.WaitForEnd(2s), Outcome::Closed);
	// The early connection still has its 5 s.
	EXPECT_EQ(early.WaitForEnd(500ms), Outcome::Timeout);
}

TEST_F(UvTcp, RefusedPeerIsResetAndNeverReachesTheServer)
{
	std::atomic<int> attempts{0};
	std::atomic<int> closed{0};
	m_manager->OnConnectionAttempt.Connect([&](const net::PeerAddress& peer) {
		++attempts;
		return peer.GetHost() != "127.0.0.1";
	});
	m_manager->OnConnectionClosed.Connect([&](const net::PeerAddress&) { ++closed; });

	int port = testnet::FreePort();
	auto server = Listen(port);
	std::atomic<int> connections{0};
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream>) { ++connections; });

	Client client;
	ASSERT_TRUE(client.Connect(port));
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Reset);
	EXPECT_EQ(attempts.load(), 1);
	std::this_thread::sleep_for(50ms);
	EXPECT_EQ(connections.load(), 0);
	EXPECT_EQ(closed.load(), 0);
}

TEST_F(UvTcp, ClosedConnectionReportsItsPeerOnce)
{
	std::mutex mutex;
	std::vector<net::PeerAddress> closed;
	m_manager->OnConnectionClosed.Connect([&](const net::PeerAddress& peer) {
		std::lock_guard lock(mutex);
		closed.push_back(peer);
	});

	int port = testnet::FreePort();
	auto server = Listen(port);
	std::atomic<int> closeCallbacks{0};
	std::promise<fwRefContainer<net::TcpServerStream>> accepted;
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		stream->SetCloseCallback([&] { ++closeCallbacks; });
		accepted.set_value(stream);
	});

	Client client;
	ASSERT_TRUE(client.Connect(port));
	auto future = accepted.get_future();
	ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
	auto stream = future.get();

	sockaddr_in local{};
	socklen_t length = sizeof(local);
	getsockname(client.Fd(), reinterpret_cast<sockaddr*>(&local), &length);

	// Closing twice, from another thread, still runs the callback once.
	stream->Close();
	stream->Close();
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
	ASSERT_TRUE(testnet::WaitUntil([&] {
		std::lock_guard lock(mutex);
		return !closed.empty();
	}));
	ASSERT_TRUE(testnet::WaitUntil([&] { return closeCallbacks.load() >= 1; }));
	// A second close callback would be queued on the stream's loop behind
	// the first; a write queued now runs after it.
	std::promise<bool> written;
	stream->Write(std::string("late"), [&written](bool ok) { written.set_value(ok); });
	ASSERT_EQ(written.get_future().wait_for(2s), std::future_status::ready);
	EXPECT_EQ(closeCallbacks.load(), 1);
	std::lock_guard lock(mutex);
	ASSERT_EQ(closed.size(), 1u);
	EXPECT_EQ(closed[0].GetPort(), ntohs(local.sin_port));
	EXPECT_EQ(closed[0].GetHost(), "127.0.0.1");
}

TEST_F(UvTcp, TheAttemptTheStreamAndTheCloseSeeTheClientsOwnAddress)
{
	struct Case
	{
		const char* listen;
		int family;
		const char* client;
		// How PeerAddress::GetHost writes the client's address.
		const char* host;
	};
	for (auto c : {Case{"127.0.0.1", AF_INET, "127.0.0.2", "127.0.0.2"}, Case{"::1", AF_INET6, "::1", "[::1]"}})
	{
		SCOPED_TRACE(c.listen);
		std::mutex mutex;
		std::vector<std::string> seen;
		auto note = [&](const char* what, const net::PeerAddress& peer) {
			std::lock_guard lock(mutex);
			seen.push_back(fmt::sprintf("%s %s %d", what, peer.GetHost(), peer.GetPort()));
		};
		// Made after what its handlers use, so it goes first.
		auto manager = MakeRef<net::TcpServerManager>();
		manager->OnConnectionAttempt.Connect([&](const net::PeerAddress& peer) {
			note("attempt", peer);
			return true;
		});
		manager->OnConnectionClosed.Connect([&](const net::PeerAddress& peer) { note("closed", peer); });

		int port = testnet::FreePort();
		std::string listen = c.family == AF_INET6 ? fmt::sprintf("[%s]:%d", c.listen, port)
		                                          : fmt::sprintf("%s:%d", c.listen, port);
		auto server = manager->CreateServer(
		    *net::PeerAddress::FromString(listen, 0, net::PeerAddress::LookupType::NumericOnly));
		server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
			note("stream", stream->GetPeerAddress());
			stream->Close();
		});

		// The client's own end: its address and the port the kernel picks.
		sockaddr_storage local{};
		socklen_t localLength = c.family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
		local.ss_family = static_cast<sa_family_t>(c.family);
		void* localHost = c.family == AF_INET6 ? static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(&local)->sin6_addr)
		                                       : static_cast<void*>(&reinterpret_cast<sockaddr_in*>(&local)->sin_addr);
		ASSERT_EQ(inet_pton(c.family, c.client, localHost), 1);
		sockaddr_storage remote = local;
		ASSERT_EQ(inet_pton(c.family, c.listen,
		                    c.family == AF_INET6 ? static_cast<void*>(&reinterpret_cast<sockaddr_in6*>(&remote)->sin6_addr)
		                                         : static_cast<void*>(&reinterpret_cast<sockaddr_in*>(&remote)->sin_addr)),
		          1);
		(c.family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&remote)->sin6_port
		                      : reinterpret_cast<sockaddr_in*>(&remote)->sin_port) = htons(static_cast<uint16_t>(port));

		int fd = -1;
		ASSERT_TRUE(testnet::WaitUntil([&] {
			if (fd >= 0)
			{
				close(fd);
			}
			fd = socket(c.family, SOCK_STREAM | SOCK_CLOEXEC, 0);
			return bind(fd, reinterpret_cast<sockaddr*>(&local), localLength) == 0 &&
			       connect(fd, reinterpret_cast<sockaddr*>(&remote), localLength) == 0;
		}));
		sockaddr_storage bound{};
		socklen_t boundLength = sizeof(bound);
		ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &boundLength), 0);
		int clientPort = ntohs(c.family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
		                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);

		char byte;
		pollfd ended{fd, POLLIN, 0};
		EXPECT_EQ(poll(&ended, 1, 5000), 1);
		EXPECT_LE(recv(fd, &byte, 1, 0), 0);
		close(fd);
		ASSERT_TRUE(testnet::WaitUntil([&] {
			std::lock_guard lock(mutex);
			return seen.size() == 3;
		}));
		std::lock_guard lock(mutex);
		for (const char* what : {"attempt", "stream", "closed"})
		{
			EXPECT_NE(std::find(seen.begin(), seen.end(), fmt::sprintf("%s %s %d", what, c.host, clientPort)),
			          seen.end())
			    << what << " " << testing::PrintToString(seen);
		}
	}
}

TEST_F(UvTcp, OutOfDescriptorsTheWaitingConnectionsEndAndLaterOnesAreServed)
{
	std::atomic<int> closed{0};
	m_manager->OnConnectionClosed.Connect([&](const net::PeerAddress&) { ++closed; });
	int port = testnet::FreePort();
	auto server = Listen(port);
	testnet::EchoConnections(server);
	{
		Client first;
		ASSERT_TRUE(first.Connect(port));
		std::string echo;
		ASSERT_TRUE(first.Send("x"));
		ASSERT_EQ(first.Receive(echo, 1), Outcome::Data);
	}
	// Its socket must be gone on the server too, or it would free a
	// descriptor under the limit.
	ASSERT_TRUE(testnet::WaitUntil([&] { return closed.load() == 1; }));

	// The sockets are made first: under the limit no descriptor is left,
	// for the server to accept into nor for a client to make.
	constexpr int kWaiting = 3;
	int sockets[kWaiting];
	for (int& fd : sockets)
	{
		fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		ASSERT_GE(fd, 0);
	}
	int lowestFree = dup(0);
	ASSERT_GE(lowestFree, 0);
	close(lowestFree);
	rlimit saved{};
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	rlimit lowered = saved;
	lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);

	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	int ended = 0;
	for (int fd : sockets)
	{
		if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
		{
			continue;
		}
		// Taken and closed: the peer sees its connection end, not a hang.
		pollfd end{fd, POLLIN, 0};
		char byte;
		if (poll(&end, 1, 5000) == 1 && recv(fd, &byte, 1, 0) <= 0)
		{
			++ended;
		}
	}
	setrlimit(RLIMIT_NOFILE, &saved);
	for (int fd : sockets)
	{
		close(fd);
	}
	EXPECT_EQ(ended, kWaiting);

	{
		Client later;
		ASSERT_TRUE(later.Connect(port));
		std::string echo;
		ASSERT_TRUE(later.Send("y"));
		EXPECT_EQ(later.Receive(echo, 1), Outcome::Data);
		EXPECT_EQ(echo, "y");
	}
	// The connections closed at the accept were never let in: only the two
	// served ones are reported closed. The handler's count must outlive
	// the last report.
	EXPECT_TRUE(testnet::WaitUntil([&] { return closed.load() == 2; })) << closed.load();
}

TEST_F(UvTcp, CompletionsReportEachWriteAndDroppedWritesReportFalse)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	std::promise<fwRefContainer<net::TcpServerStream>> accepted;
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) { accepted.set_value(stream); });

	Client client;
	ASSERT_TRUE(client.Connect(port));
	auto future = accepted.get_future();
	ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
	auto stream = future.get();

	std::mutex mutex;
	std::vector<int> results;
	auto record = [&](int index) {
		return [&, index](bool ok) {
			std::lock_guard lock(mutex);
			results.push_back(ok ? index : -index);
		};
	};
	// From this (non-loop) thread, in order.
	for (int i = 1; i <= 50; ++i)
	{
		stream->Write(fmt::sprintf("%03d", i), record(i));
	}
	std::string reply;
	ASSERT_EQ(client.Receive(reply, 150), Outcome::Data);
	std::string expected;
	for (int i = 1; i <= 50; ++i)
	{
		expected += fmt::sprintf("%03d", i);
	}
	EXPECT_EQ(reply, expected);
	ASSERT_TRUE(testnet::WaitUntil([&] {
		std::lock_guard lock(mutex);
		return results.size() == 50;
	}));
	{
		std::lock_guard lock(mutex);
		for (int i = 0; i < 50; ++i)
		{
			EXPECT_EQ(results[i], i + 1);
		}
		results.clear();
	}

	stream->Close();
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
	ASSERT_TRUE(testnet::WaitUntil([&] { return stream->GetPeerAddress().GetAddressFamily() == AF_UNSPEC; }, 2s) ||
	            true);
	stream->Write(std::string("late"), record(99));
	ASSERT_TRUE(testnet::WaitUntil([&] {
		std::lock_guard lock(mutex);
		return results.size() == 1;
	}));
	std::lock_guard lock(mutex);
	EXPECT_EQ(results[0], -99);
}

TEST_F(UvTcp, QueuedWritesAreFlushedBeforeTheCloseShutsDown)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	server->SetConnectionCallback([](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw](const std::vector<uint8_t>&) {
			// From another thread: the writes and the close are queued in order.
			std::thread([stream = fwRefContainer<net::TcpServerStream>(raw)] {
				stream->Write(std::string(100000, 'z'));
				stream->Write(std::string("end"));
				stream->Close();
			}).detach();
		});
	});

	Client client;
	ASSERT_TRUE(client.Connect(port));
	ASSERT_TRUE(client.Send("go"));
	std::string reply;
	EXPECT_EQ(client.Receive(reply, 100003), Outcome::Data);
	EXPECT_EQ(reply.size(), 100003u);
	EXPECT_EQ(reply.substr(reply.size() - 3), "end");
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
}

TEST_F(UvTcp, ScheduledCallbacksRunOnTheLoopThread)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	std::promise<bool> inlineRan;
	std::promise<bool> queuedRan;
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		bool ranNow = false;
		stream->ScheduleCallback([&ranNow] { ranNow = true; }, true);
		inlineRan.set_value(ranNow);
		std::thread::id loopThread = std::this_thread::get_id();
		std::thread([stream, loopThread, &queuedRan] {
			stream->ScheduleCallback(
			    [loopThread, &queuedRan] { queuedRan.set_value(std::this_thread::get_id() == loopThread); }, true);
		}).detach();
	});

	Client client;
	ASSERT_TRUE(client.Connect(port));
	auto a = inlineRan.get_future();
	auto b = queuedRan.get_future();
	ASSERT_EQ(a.wait_for(5s), std::future_status::ready);
	ASSERT_EQ(b.wait_for(5s), std::future_status::ready);
	EXPECT_TRUE(a.get());
	EXPECT_TRUE(b.get());
}

TEST_F(UvTcp, PortInUseIsTracedWithTheLibuvErrorAndAcceptsNothing)
{
	int blocker = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
	ASSERT_EQ(listen(blocker, 1), 0);
	socklen_t length = sizeof(address);
	getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
	int port = ntohs(address.sin_port);

	auto server = Listen(port);
	ASSERT_TRUE(server);
	std::atomic<int> connections{0};
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream>) { ++connections; });
	EXPECT_TRUE(testnet::WaitUntil(
	    [] { return testnet::TraceLog::Get().Contains("Listening on socket failed - libuv error EADDRINUSE."); }));
	EXPECT_TRUE(testnet::WaitUntil(
	    [] { return testnet::TraceLog::Get().Contains("error on connection: address already in use"); }));

	// A client reaches the port's owner, not the server.
	Client client;
	ASSERT_TRUE(client.Connect(port));
	pollfd waiting{blocker, POLLIN, 0};
	ASSERT_EQ(poll(&waiting, 1, 5000), 1);
	int accepted = accept(blocker, nullptr, nullptr);
	EXPECT_GE(accepted, 0);
	close(accepted);
	close(blocker);

	// Once the owner is gone nothing listens there: the server did not take
	// the port over.
	Client late;
	EXPECT_FALSE(late.Connect(port, 200ms));
	EXPECT_EQ(connections.load(), 0);
}

TEST_F(UvTcp, DestroyingTheManagerClosesItsConnections)
{
	std::atomic<int> closed{0};
	m_manager->OnConnectionClosed.Connect([&](const net::PeerAddress&) { ++closed; });
	int port = testnet::FreePort();
	auto server = Listen(port);
	std::atomic<int> connections{0};
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream>) { ++connections; });

	Client client;
	ASSERT_TRUE(client.Connect(port));
	ASSERT_TRUE(testnet::WaitUntil([&] { return connections.load() == 1; }));
	server.reset();
	m_manager.reset();
	EXPECT_EQ(closed.load(), 1);
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);

	Client refused;
	EXPECT_FALSE(refused.Connect(port, 200ms));
}
}

namespace
{
// The process's open descriptors whose target (as /proc shows it: a path,
// "socket:[...]", "pipe:[...]") the filter takes.
size_t CountDescriptors(bool (*takes)(std::string_view target))
{
	size_t count = 0;
	for (DIR* dir = opendir("/proc/self/fd"); dir;)
	{
		dirent* entry = readdir(dir);
		if (!entry)
		{
			closedir(dir);
			break;
		}
		if (entry->d_name[0] == '.')
		{
			continue;
		}
		char target[64] = {};
		std::string path = std::string("/proc/self/fd/") + entry->d_name;
		ssize_t length = readlink(path.c_str(), target, sizeof(target) - 1);
		count += takes(std::string_view(target, length > 0 ? static_cast<size_t>(length) : 0));
	}
	return count;
}

size_t OpenDescriptors()
{
	return CountDescriptors([](std::string_view) { return true; });
}

// A loop thread that is still starting while a test counts opens a
// descriptor of its own later (not a socket); connections leave sockets.
size_t OpenSockets()
{
	return CountDescriptors([](std::string_view target) { return target.starts_with("socket:"); });
}

void ServeOneConnection()
{
	auto manager = MakeRef<net::TcpServerManager>();
	int port = testnet::FreePort();
	auto server = manager->CreateServer(testnet::Loopback(port));
	testnet::EchoConnections(server);
	testnet::Client client;
	ASSERT_TRUE(client.Connect(port));
	ASSERT_TRUE(client.Send("x"));
	std::string reply;
	ASSERT_EQ(client.Receive(reply, 1), Outcome::Data);
	server.reset();
	manager.reset();
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
}

// A client sends its request with the connect, so the worker mostly finds
// it waiting as it takes the socket and answers and closes before the loop
// ever polls the socket; whichever way each connection goes, every answer
// arrives whole before an orderly close, and no socket is left open.
TEST(UvTcpTeardown, RequestsSentWithTheConnectAreAnsweredThenClosedInOrder)
{
	// The client sees the end before the server's close callback has run, so
	// the counts wait for the server's own closes, which come after the
	// socket has gone. The count outlives the manager, whose teardown closes.
	std::atomic<int> closed{0};
	auto manager = MakeRef<net::TcpServerManager>();
	manager->OnConnectionClosed.Connect([&](const net::PeerAddress&) { ++closed; });
	int port = testnet::FreePort();
	auto server = manager->CreateServer(testnet::Loopback(port));
	server->SetConnectionCallback([](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw](const std::vector<uint8_t>& bytes) {
			raw->Write(std::string("got ") + std::string(bytes.begin(), bytes.end()),
			           [raw](bool) { raw->Close(); });
		});
	});
	auto exchange = [port](int i) {
		testnet::Client client;
		ASSERT_TRUE(client.Connect(port));
		ASSERT_TRUE(client.Send("request"));
		std::string reply;
		ASSERT_EQ(client.Receive(reply, 11), Outcome::Data) << i;
		EXPECT_EQ(reply, "got request");
		EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed) << i;
	};
	// The first connection creates the process-wide loops, which stay.
	exchange(0);
	ASSERT_TRUE(testnet::WaitUntil([&] { return closed.load() == 1; }));
	size_t before = OpenSockets();
	for (int i = 1; i < 40; ++i)
	{
		exchange(i);
	}
	EXPECT_TRUE(testnet::WaitUntil([&] { return closed.load() == 40; })) << closed.load();
	EXPECT_EQ(OpenSockets(), before);
}

TEST(UvTcpTeardown, ReleasesEverySocketAndPipeOfItsServers)
{
	// The first round creates the process-wide loops, which stay.
	ServeOneConnection();
	size_t before = OpenDescriptors();
	for (int i = 0; i < 3; ++i)
	{
		ServeOneConnection();
	}
	EXPECT_EQ(OpenDescriptors(), before);
}
}

TEST_F(UvTcp, PiecesWrittenInTheReadCallbackLeaveInOneSegment)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	std::atomic<int> completions{0};
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw, &completions](const std::vector<uint8_t>&) {
			raw->Write(std::string("one,"));
			// Runs once this callback has returned: its bytes come last.
			raw->ScheduleCallback([raw] { raw->Write(std::string("three")); }, false);
			raw->Write(std::vector<uint8_t>{'t', 'w', 'o', ','}, [&completions](bool ok) { completions += ok; });
		});
	});

	Client client;
	ASSERT_TRUE(client.Connect(port));
	ASSERT_TRUE(client.Send("go"));
	std::string reply;
	ASSERT_EQ(client.Receive(reply, 13), Outcome::Data);
	EXPECT_EQ(reply, "one,two,three");
	EXPECT_TRUE(testnet::WaitUntil([&] { return completions == 1; }));
	long segments = testnet::DataSegmentsReceived(client.Fd());
	if (segments >= 0)
	{
		EXPECT_EQ(segments, 1);
	}
}

TEST_F(UvTcp, AnswerAndCloseFromTheReadCallbackDeliverEveryByteInOrder)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	// Larger than the socket takes at once, so part of it waits in a write
	// request; what is written after it must not overtake it.
	const std::string big(8 * 1024 * 1024, 'b');
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([raw, &big](const std::vector<uint8_t>& bytes) {
			for (uint8_t byte : bytes)
			{
				if (byte == '1')
				{
					raw->Write(std::string("head;"));
					raw->Write(big);
				}
				else
				{
					raw->Write(std::string(";tail"), [raw](bool) { raw->Close(); });
				}
			}
		});
	});

	Client client;
	ASSERT_TRUE(client.Connect(port));
	ASSERT_TRUE(client.Send("1"));
	std::string reply;
	// The second request reaches the server while the first answer is still
	// on its way: the client has read only the start of it.
	ASSERT_EQ(client.Receive(reply, 5), Outcome::Data);
	ASSERT_TRUE(client.Send("2"));
	ASSERT_EQ(client.Receive(reply, 5 + big.size() + 5, 10s), Outcome::Data);
	ASSERT_EQ(reply.size(), 5 + big.size() + 5);
	EXPECT_EQ(reply.substr(0, 5), "head;");
	EXPECT_EQ(reply.substr(reply.size() - 5), ";tail");
	EXPECT_EQ(reply.find_first_not_of('b', 5), reply.size() - 5);
	EXPECT_EQ(client.WaitForEnd(2s), Outcome::Closed);
}

namespace
{
constexpr size_t kUnreadAnswer = 32 * 1024 * 1024;

// A small receive buffer, so the answer waits in the server rather than in
// the kernel.
void ShrinkReceiveBuffer(const Client& client)
{
	int size = 64 * 1024;
	setsockopt(client.Fd(), SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
}

// Answers a connection's first read with one write far larger than the
// kernel holds.
void AnswerLargeOnFirstRead(const fwRefContainer<net::TcpServer>& server)
{
	server->SetConnectionCallback([](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		auto answered = std::make_shared<bool>(false);
		stream->SetReadCallback([raw, answered](const std::vector<uint8_t>&) {
			if (!std::exchange(*answered, true))
			{
				raw->Write(std::string(kUnreadAnswer, 'a'));
			}
		});
	});
}
}

// Output the peer never takes is dropped and the socket closed after the
// connection time-out, whether the peer is silent or keeps sending: the
// close does not wait for the peer to take what is queued.
TEST_F(UvTcp, OutputThePeerNeverTakesClosesTheSocketAfterTheTimeout)
{
	m_manager->SetTcpConnectionTimeoutSeconds(1);
	std::atomic<int> socketsClosed{0};
	m_manager->OnConnectionClosed.Connect([&](const net::PeerAddress&) { ++socketsClosed; });
	for (bool keepsSending : {false, true})
	{
		SCOPED_TRACE(keepsSending ? "keeps sending" : "silent");
		int port = testnet::FreePort();
		auto server = Listen(port);
		AnswerLargeOnFirstRead(server);

		int before = socketsClosed.load();
		Client client;
		ASSERT_TRUE(client.Connect(port));
		ShrinkReceiveBuffer(client);
		ASSERT_TRUE(client.Send("go"));
		auto start = std::chrono::steady_clock::now();
		while (socketsClosed == before && std::chrono::steady_clock::now() - start < 15s)
		{
			if (keepsSending)
			{
				client.Send("x");
			}
			std::this_thread::sleep_for(200ms);
		}
		EXPECT_GT(socketsClosed.load(), before);
		EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);
	}
}

// A peer that takes the output slowly keeps its connection for as long as
// the output moves, far beyond the time-out.
TEST_F(UvTcp, OutputThatMovesKeepsTheConnectionBeyondTheTimeout)
{
	m_manager->SetTcpConnectionTimeoutSeconds(1);
	int port = testnet::FreePort();
	auto server = Listen(port);
	AnswerLargeOnFirstRead(server);

	Client client;
	ASSERT_TRUE(client.Connect(port));
	ShrinkReceiveBuffer(client);
	ASSERT_TRUE(client.Send("go"));
	auto start = std::chrono::steady_clock::now();
	size_t received = 0;
	while (received < kUnreadAnswer)
	{
		std::string part;
		size_t wanted = std::min<size_t>(2 * 1024 * 1024, kUnreadAnswer - received);
		ASSERT_EQ(client.Receive(part, wanted, 5s), Outcome::Data) << received;
		received += part.size();
		std::this_thread::sleep_for(150ms);
	}
	EXPECT_GT(std::chrono::steady_clock::now() - start, 2s);
	EXPECT_EQ(received, kUnreadAnswer);
}

// An empty write's completion tells that what was queued before it left:
// the HTTP server waits on it before it reads the next request.
TEST_F(UvTcp, EmptyWriteCompletesOnlyOnceTheQueuedOutputHasLeft)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	std::atomic<size_t> clientReceived{0};
	std::atomic<bool> markRead{false};
	std::atomic<bool> drained{false};
	std::atomic<size_t> receivedAtDrain{0};
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([&, raw](const std::vector<uint8_t>& bytes) {
			if (bytes[0] == 'b')
			{
				raw->Write(std::string(kUnreadAnswer, 'a'));
				return;
			}
			markRead = true;
			raw->Write(std::string(), [&](bool ok) {
				receivedAtDrain = clientReceived.load();
				drained = ok;
			});
		});
	});

	Client client;
	ASSERT_TRUE(client.Connect(port));
	ShrinkReceiveBuffer(client);
	ASSERT_TRUE(client.Send("b"));
	// Two reads on the server, so the empty write is not gathered with the
	// large one.
	std::string first;
	ASSERT_EQ(client.Receive(first, 1), Outcome::Data);
	clientReceived = first.size();
	ASSERT_TRUE(client.Send("e"));
	ASSERT_TRUE(testnet::WaitUntil([&] { return markRead.load(); }));
	while (clientReceived < kUnreadAnswer)
	{
		std::string part;
		ASSERT_EQ(client.Receive(part, 1), Outcome::Data);
		clientReceived += part.size();
	}
	ASSERT_TRUE(testnet::WaitUntil([&] { return drained.load(); }));
	// The kernel's buffers hold some megabytes of the end; the rest had to
	// be read before the completion.
	EXPECT_GT(receivedAtDrain.load(), kUnreadAnswer / 2);
}
