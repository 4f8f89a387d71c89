// Files sent with sendfile on plain streams: in order with the writes around
// them, from the loop thread and from others, to a reader slow enough that
// the socket fills, and failed when the peer goes mid-file.

#include "ServerFixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <future>
#include <mutex>
#include <random>

using namespace std::chrono_literals;
using testnet::Client;
using Outcome = testnet::Client::Outcome;

namespace
{
class FileSend : public testnet::ServerTest
{
protected:
	void SetUp() override
	{
		testnet::ServerTest::SetUp();
		std::mt19937 generator(11);
		m_bytes.resize(24 * 1024 * 1024);
		for (char& c : m_bytes)
		{
			c = static_cast<char>(generator());
		}
		char path[] = "/tmp/tcpsrv-filesend-XXXXXX";
		m_file = mkstemp(path);
		ASSERT_GE(m_file, 0);
		unlink(path);
		ASSERT_EQ(write(m_file, m_bytes.data(), m_bytes.size()), static_cast<ssize_t>(m_bytes.size()));
	}

	void TearDown() override
	{
		close(m_file);
		testnet::ServerTest::TearDown();
	}

	// Completions in the order they ran: the index, negative when false.
	std::function<void(bool)> Record(int index)
	{
		return [this, index](bool ok) {
			std::lock_guard lock(m_mutex);
			m_results.push_back(ok ? index : -index);
		};
	}

	std::vector<int> Results()
	{
		std::lock_guard lock(m_mutex);
		return m_results;
	}

	std::string m_bytes;
	int m_file = -1;
	std::mutex m_mutex;
	std::vector<int> m_results;
};

TEST_F(FileSend, AFileLeavesBetweenTheWritesAroundItEvenToASlowReader)
{
	constexpr uint64_t kOffset = 1000;
	constexpr uint64_t kLength = 20 * 1024 * 1024 + 7;
	for (bool fromLoop : {true, false})
	{
		SCOPED_TRACE(fromLoop ? "from the loop thread" : "from another thread");
		int port = testnet::FreePort();
		auto server = Listen(port);
		m_results.clear();
		server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
			net::TcpServerStream* raw = stream.GetRef();
			stream->SetReadCallback([&, raw, fromLoop](const std::vector<uint8_t>&) {
				auto send = [this, stream = fwRefContainer<net::TcpServerStream>(raw)] {
					EXPECT_TRUE(stream->CanSendFile());
					stream->Write(std::string("head:"), Record(1));
					stream->SendFile(m_file, kOffset, kLength, Record(2));
					stream->Write(std::string(":tail"), Record(3));
				};
				if (fromLoop)
				{
					send();
				}
				else
				{
					std::thread(send).detach();
				}
			});
		});

		Client client;
		ASSERT_TRUE(client.Connect(port));
		ASSERT_TRUE(client.Send("go"));
		// Nothing is read for a while: the socket's buffers fill and the send
		// waits for room.
		std::this_thread::sleep_for(300ms);
		std::string reply;
		ASSERT_EQ(client.Receive(reply, 5 + kLength + 5, 20s), Outcome::Data);
		EXPECT_EQ(reply.size(), 5 + kLength + 5);
		EXPECT_EQ(reply.substr(0, 5), "head:");
		EXPECT_TRUE(reply.compare(5, kLength, m_bytes, kOffset, kLength) == 0);
		EXPECT_EQ(reply.substr(5 + kLength), ":tail");
		ASSERT_TRUE(testnet::WaitUntil([&] { return Results().size() == 3; }));
		EXPECT_EQ(Results(), (std::vector<int>{1, 2, 3}));
	}
}

TEST_F(FileSend, APeerThatGoesMidFileFailsTheFileAndTheWritesAfterIt)
{
	int port = testnet::FreePort();
	auto server = Listen(port);
	server->SetConnectionCallback([&](fwRefContainer<net::TcpServerStream> stream) {
		net::TcpServerStream* raw = stream.GetRef();
		stream->SetReadCallback([&, raw](const std::vector<uint8_t>&) {
			raw->SendFile(m_file, 0, m_bytes.size(), Record(1));
			raw->Write(std::string("after"), Record(2));
		});
	});

	{
		Client client;
		ASSERT_TRUE(client.Connect(port));
		ASSERT_TRUE(client.Send("go"));
		std::string some;
		ASSERT_EQ(client.Receive(some, 1000), Outcome::Data);
		// Closed with most of the file unread: the kernel resets it.
	}
	ASSERT_TRUE(testnet::WaitUntil([&] { return Results().size() == 2; }, 10s));
	EXPECT_EQ(Results(), (std::vector<int>{-1, -2}));
}
}
