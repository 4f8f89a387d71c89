// Many players of stock ENet at once, each on a host (a socket) of its own,
// as real players are. Driven by lines on standard input, so that a player
// connects the moment its own initConnect has answered:
//   join GUID TOKEN   connects with the token's hash; once ENet is
//                     connected, sends the connect packet; prints
//                     "joined GUID NET_ID" when the reply comes
//   wait MS           until every player joined or MS passed; prints
//                     "lost GUID connect" (ENet never connected) or
//                     "lost GUID reply" (no connect reply) for each that
//                     did not, then "joins N lost M"
//   leave MS          every joined player sends msgIQuit and disconnects;
//                     prints "left N" once N of them were let go (the
//                     server's drop datagram, "error ...", or the end of
//                     the ENet connection came) or MS passed; then every
//                     player is gone
//   keepalive MS      from now on every joined player asks the time every
//                     MS milliseconds (0: never), as a client's clock sync
//                     does, so that the server hears from an otherwise
//                     idle player
//   events RATE       from now on every joined player sends RATE server
//                     events a second (0: none), each "scale:echo" with
//                     one integer; the server's scripts are expected to
//                     send each back to its sender as a client event
//   count MS          until every event sent came back or MS passed;
//                     prints "events sent N echoed M"
//   quit
// Each player's requests are spread over their period, so that a crowd's
// traffic is even. Usage: JoinBurst HOST PORT

#include <enet/enet.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr uint32_t kConnectPacket = 1;
// The one-at-a-time hash of "msgIQuit".
constexpr uint32_t kQuit = 0x522CADD1;
// ... of "msgTimeSyncReq", "msgServerEvent" and "msgNetEvent".
constexpr uint32_t kTimeSyncRequest = 0x1C1303F8;
constexpr uint32_t kServerEvent = 0xFA776E18;
constexpr uint32_t kNetEvent = 0x7337FD7A;
constexpr char kEchoEvent[] = "scale:echo";

void Pause()
{
	poll(nullptr, 0, 1);
}

uint32_t TokenHash(const std::string& token)
{
	uint32_t hash = 0;
	for (char c : token)
	{
		hash += static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
		hash += hash << 10;
		hash ^= hash >> 6;
	}
	hash += hash << 3;
	hash ^= hash >> 11;
	hash += hash << 15;
	return hash;
}

void Send(ENetPeer* peer, uint32_t type, const std::string& body)
{
	std::string bytes(4, '\0');
	std::memcpy(bytes.data(), &type, 4);
	bytes += body;
	enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
}

struct Player
{
	std::string guid;
	std::string token;
	ENetHost* host = nullptr;
	ENetPeer* peer = nullptr;
	bool connected = false;
	bool joined = false;
	bool gone = false;
	Clock::time_point nextTimeSync;
	Clock::time_point nextEvent;

	~Player()
	{
		if (host)
		{
			enet_host_destroy(host);
		}
	}
};

// The server's out-of-band datagram that tells a dropped player why.
int ENET_CALLBACK TakeDropNotice(ENetHost* host, ENetEvent*)
{
	static const char kPrefix[] = "\xFF\xFF\xFF\xFF" "error ";
	if (host->receivedDataLength < sizeof(kPrefix) - 1 || std::memcmp(host->receivedData, kPrefix, sizeof(kPrefix) - 1) != 0)
	{
		return 0;
	}
	static_cast<Player*>(host->peers[0].data)->gone = true;
	return 1;
}

class Burst
{
public:
	Burst(const char* address, unsigned port)
	{
		enet_address_set_host_ip(&m_server, address);
		m_server.port = static_cast<uint16_t>(port);
	}

	void Join(const std::string& guid, const std::string& token)
	{
		auto player = std::make_unique<Player>();
		player->guid = guid;
		player->token = token;
		player->host = enet_host_create(nullptr, 1, 2, 0, 0);
		player->host->intercept = &TakeDropNotice;
		player->peer = enet_host_connect(player->host, &m_server, 2, TokenHash(token));
		player->peer->data = player.get();
		enet_host_flush(player->host);
		m_players.push_back(std::move(player));
	}

	// One pass over every player's host, with the requests that are due.
	void Service()
	{
		const auto now = Clock::now();
		for (auto& player : m_players)
		{
			if (player->gone)
			{
				continue;
			}
			if (player->joined)
			{
				SendDue(*player, now);
			}
			ServicePlayer(*player);
		}
	}

	void SetKeepalive(unsigned ms)
	{
		m_keepalive = std::chrono::milliseconds(ms);
		Spread(&Player::nextTimeSync, m_keepalive);
	}

	void SetEventRate(unsigned perSecond)
	{
		m_eventPeriod = perSecond == 0 ? Clock::duration::zero() : Clock::duration(std::chrono::seconds(1)) / perSecond;
		Spread(&Player::nextEvent, m_eventPeriod);
	}

	void Count(unsigned ms)
	{
		auto deadline = Clock::now() + std::chrono::milliseconds(ms);
		while (Clock::now() < deadline && m_echoed < m_sent)
		{
			Service();
			Pause();
		}
		std::cout << "events sent " << m_sent << " echoed " << m_echoed << std::endl;
	}

	bool AllJoined() const
	{
		for (const auto& player : m_players)
		{
			if (!player->joined)
			{
				return false;
			}
		}
		return true;
	}

	void Report()
	{
		size_t joined = 0;
		for (const auto& player : m_players)
		{
			if (player->joined)
			{
				++joined;
			}
			else
			{
				std::cout << "lost " << player->guid << (player->connected ? " reply" : " connect") << "\n";
			}
		}
		std::cout << "joins " << joined << " lost " << m_players.size() - joined << std::endl;
	}

	void Leave(unsigned ms)
	{
		for (auto& player : m_players)
		{
			if (player->joined)
			{
				Send(player->peer, kQuit, std::string("leaving\0", 8));
				enet_peer_disconnect_later(player->peer, 0);
			}
		}
		auto deadline = Clock::now() + std::chrono::milliseconds(ms);
		while (Clock::now() < deadline && Remaining() > 0)
		{
			Service();
			Pause();
		}
		size_t left = 0;
		for (const auto& player : m_players)
		{
			left += player->joined && player->gone ? 1 : 0;
		}
		m_players.clear();
		std::cout << "left " << left << std::endl;
	}

private:
	// The players' first requests of a period, one after another over it.
	void Spread(Clock::time_point Player::*next, Clock::duration period)
	{
		const auto now = Clock::now();
		for (size_t i = 0; i < m_players.size(); ++i)
		{
			(*m_players[i]).*next = now + period * i / std::max<size_t>(m_players.size(), 1);
		}
	}

	void SendDue(Player& player, Clock::time_point now)
	{
		if (m_keepalive != Clock::duration::zero() && now >= player.nextTimeSync)
		{
			uint32_t times[2] = {uint32_t(m_sent), 0};
			Send(player.peer, kTimeSyncRequest, std::string(reinterpret_cast<const char*>(times), sizeof(times)));
			player.nextTimeSync = std::max(player.nextTimeSync + m_keepalive, now);
		}
		if (m_eventPeriod != Clock::duration::zero() && now >= player.nextEvent)
		{
			// The name's length with its terminator, the name, the terminator,
			// then the arguments: a MessagePack array of one small integer.
			std::string body(2, '\0');
			const uint16_t length = sizeof(kEchoEvent);
			std::memcpy(body.data(), &length, 2);
			body.append(kEchoEvent, sizeof(kEchoEvent));
			body += "\x91\x07";
			Send(player.peer, kServerEvent, body);
			++m_sent;
			player.nextEvent = std::max(player.nextEvent + m_eventPeriod, now);
		}
	}

	void ServicePlayer(Player& player)
	{
		ENetEvent event;
		while (enet_host_service(player.host, &event, 0) > 0)
		{
			switch (event.type)
			{
			case ENET_EVENT_TYPE_CONNECT:
				player.connected = true;
				Send(player.peer, kConnectPacket, "guid=" + player.guid + "&token=" + player.token);
				break;
			case ENET_EVENT_TYPE_RECEIVE:
			{
				uint32_t type = 0;
				if (event.packet->dataLength >= 4)
				{
					std::memcpy(&type, event.packet->data, 4);
				}
				if (type == kConnectPacket && !player.joined)
				{
					player.joined = true;
					std::string reply(reinterpret_cast<const char*>(event.packet->data) + 4, event.packet->dataLength - 4);
					std::istringstream fields(reply);
					int netId = -1;
					fields >> netId;
					std::cout << "joined " << player.guid << " " << netId << "\n";
					player.nextTimeSync = Clock::now() + m_keepalive;
					player.nextEvent = Clock::now() + m_eventPeriod;
				}
				else if (type == kNetEvent)
				{
					++m_echoed;
				}
				enet_packet_destroy(event.packet);
				break;
			}
			case ENET_EVENT_TYPE_DISCONNECT:
				player.gone = true;
				return;
			default:
				break;
			}
		}
	}

	size_t Remaining() const
	{
		size_t remaining = 0;
		for (const auto& player : m_players)
		{
			remaining += player->joined && !player->gone ? 1 : 0;
		}
		return remaining;
	}

	ENetAddress m_server{};
	std::vector<std::unique_ptr<Player>> m_players;
	Clock::duration m_keepalive = Clock::duration::zero();
	Clock::duration m_eventPeriod = Clock::duration::zero();
	uint64_t m_sent = 0;
	uint64_t m_echoed = 0;
};

// A whole line from standard input when one is ready within `ms`.
bool ReadLine(std::string& line, int ms)
{
	static std::string pending;
	for (;;)
	{
		if (size_t end = pending.find('\n'); end != std::string::npos)
		{
			line = pending.substr(0, end);
			pending.erase(0, end + 1);
			return true;
		}
		pollfd input{STDIN_FILENO, POLLIN, 0};
		if (poll(&input, 1, ms) <= 0)
		{
			return false;
		}
		char chunk[4096];
		ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
		if (got <= 0)
		{
			line = "quit";
			return true;
		}
		pending.append(chunk, static_cast<size_t>(got));
		ms = 0;
	}
}
}

int main(int argc, char** argv)
{
	if (argc != 3 || enet_initialize() != 0)
	{
		return 2;
	}
	Burst burst(argv[1], static_cast<unsigned>(std::atoi(argv[2])));
	std::string line;
	for (;;)
	{
		if (!ReadLine(line, 1))
		{
			burst.Service();
			continue;
		}
		std::istringstream words(line);
		std::string verb;
		words >> verb;
		if (verb == "join")
		{
			std::string guid, token;
			words >> guid >> token;
			burst.Join(guid, token);
		}
		else if (verb == "wait")
		{
			unsigned ms = 0;
			words >> ms;
			auto deadline = Clock::now() + std::chrono::milliseconds(ms);
			while (Clock::now() < deadline && !burst.AllJoined())
			{
				burst.Service();
				Pause();
			}
			burst.Report();
		}
		else if (verb == "leave")
		{
			unsigned ms = 0;
			words >> ms;
			burst.Leave(ms);
		}
		else if (verb == "keepalive" || verb == "events" || verb == "count")
		{
			unsigned value = 0;
			words >> value;
			if (verb == "keepalive")
			{
				burst.SetKeepalive(value);
			}
			else if (verb == "events")
			{
				burst.SetEventRate(value);
			}
			else
			{
				burst.Count(value);
			}
		}
		else if (verb == "quit")
		{
			break;
		}
	}
	enet_deinitialize();
	return 0;
}
