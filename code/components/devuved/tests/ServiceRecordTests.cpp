// The SRV query against a one-shot DNS responder on 127.0.0.1.

#include "platform/ServiceRecordQuery.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace
{
std::vector<uint8_t> EncodeName(const std::string& name)
{
	std::vector<uint8_t> out;
	size_t start = 0;
	while (start < name.size())
	{
		size_t dot = name.find('.', start);
		if (dot == std::string::npos)
		{
			dot = name.size();
		}
		out.push_back(static_cast<uint8_t>(dot - start));
		out.insert(out.end(), name.begin() + start, name.begin() + dot);
		start = dot + 1;
	}
	out.push_back(0);
	return out;
}

// Answers one query: with an SRV record when `answerType` is 33, with an A
// record otherwise, or with NXDOMAIN when `answerCount` is 0.
class FakeDns
{
public:
	FakeDns(uint16_t answerType, int answerCount, uint16_t port, std::string target)
	{
		m_socket = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
		socklen_t length = sizeof(m_address);
		getsockname(m_socket, reinterpret_cast<sockaddr*>(&m_address), &length);

		m_thread = std::thread([=, this] { Serve(answerType, answerCount, port, target); });
	}

	~FakeDns()
	{
		m_thread.join();
		close(m_socket);
	}

	const sockaddr_in& Address() const { return m_address; }

private:
	void Serve(uint16_t answerType, int answerCount, uint16_t port, const std::string& target)
	{
		pollfd p{m_socket, POLLIN, 0};
		if (poll(&p, 1, 5000) != 1)
		{
			return;
		}
		uint8_t query[512];
		sockaddr_in from{};
		socklen_t fromLength = sizeof(from);
		ssize_t n = recvfrom(m_socket, query, sizeof(query), 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
		if (n < 12)
		{
			return;
		}

		std::vector<uint8_t> reply(query, query + n);
		reply[2] = 0x81;
		reply[3] = answerCount ? 0x80 : 0x83;
		reply[6] = 0;
		reply[7] = static_cast<uint8_t>(answerCount);
		if (answerCount)
		{
			std::vector<uint8_t> data;
			if (answerType == 33)
			{
				data = {0, 10, 0, 5, static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
				auto name = EncodeName(target);
				data.insert(data.end(), name.begin(), name.end());
			}
			else
			{
				data = {127, 0, 0, 1};
			}
			std::vector<uint8_t> record = {0xC0, 0x0C, static_cast<uint8_t>(answerType >> 8),
			                               static_cast<uint8_t>(answerType), 0, 1, 0, 0, 0, 60,
			                               static_cast<uint8_t>(data.size() >> 8), static_cast<uint8_t>(data.size())};
			record.insert(record.end(), data.begin(), data.end());
			reply.insert(reply.end(), record.begin(), record.end());
		}
		sendto(m_socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
	}

	int m_socket;
	sockaddr_in m_address{};
	std::thread m_thread;
};

TEST(ServiceRecord, FirstSrvAnswerGivesTargetAndPort)
{
	FakeDns dns(33, 1, 30125, "game.example");
	auto record = net::platform::QueryServiceRecord("_kez._udp.example", &dns.Address());
	ASSERT_TRUE(record);
	EXPECT_EQ(record->target, "game.example");
	EXPECT_EQ(record->port, 30125);
}

TEST(ServiceRecord, NameWithoutRecordGivesNothing)
{
	FakeDns dns(33, 0, 0, "");
	EXPECT_FALSE(net::platform::QueryServiceRecord("_kez._udp.missing", &dns.Address()));
}

TEST(ServiceRecord, FirstAnswerOfAnotherTypeGivesNothing)
{
	FakeDns dns(1, 1, 0, "");
	EXPECT_FALSE(net::platform::QueryServiceRecord("_kez._udp.other", &dns.Address()));
}
}
