// A stock ENet 1.3 peer for the tests and benchmarks, driven by lines on
// standard input and answering on standard output:
//   connect HOST PORT DATA MS     -> "connected" | "failed"
//   timeout LIMIT MIN MAX         (enet_peer_timeout on the connected peer)
//   send CHANNEL reliable|unreliable SIZE   (bytes i*7+SIZE mod 251)
//   recv MS                       -> "received CHANNEL SIZE ok|bad" |
//                                    "disconnected" | "nothing"
//   service MS                    -> "serviced"
//   quit
// Options before the script: --bind HOST (the local address).
// Other modes:
//   echo PORT                     a stock echo host on 127.0.0.1:PORT;
//                                 prints "ready", runs until stdin closes
//   load HOST PORT PEERS MS SIZE reliable|unreliable
//                                 N peers echo packets for MS; prints
//                                 "connected N" then "datagrams D echoes E
//                                 ms T" (T: how long the echoes took)
//   idle SLOTS CALLS              times CALLS services of an idle host of
//                                 SLOTS peers; prints "ns PER_CALL"

#include <enet/enet.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

uint8_t PatternByte(size_t index, size_t size)
{
	return static_cast<uint8_t>((index * 7 + size) % 251);
}

ENetPacket* PatternPacket(size_t size, bool reliable)
{
	ENetPacket* packet = enet_packet_create(nullptr, size, reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
	for (size_t i = 0; i < size; ++i)
	{
		packet->data[i] = PatternByte(i, size);
	}
	return packet;
}

bool IsPattern(const ENetPacket* packet)
{
	for (size_t i = 0; i < packet->dataLength; ++i)
	{
		if (packet->data[i] != PatternByte(i, packet->dataLength))
		{
			return false;
		}
	}
	return true;
}

void Say(const std::string& line)
{
	std::cout << line << std::endl;
}

int RunScript(const char* bindHost)
{
	ENetAddress local{};
	if (bindHost)
	{
		enet_address_set_host_ip(&local, bindHost);
	}
	ENetHost* host = enet_host_create(bindHost ? &local : nullptr, 1, 2, 0, 0);
	if (!host)
	{
		Say("error host");
		return 1;
	}
	ENetPeer* peer = nullptr;

	std::string line;
	while (std::getline(std::cin, line))
	{
		std::istringstream words(line);
		std::string verb;
		words >> verb;
		if (verb == "connect")
		{
			std::string address;
			unsigned port = 0, data = 0, ms = 0;
			words >> address >> port >> data >> ms;
			ENetAddress remote{};
			enet_address_set_host_ip(&remote, address.c_str());
			remote.port = static_cast<uint16_t>(port);
			peer = enet_host_connect(host, &remote, 2, data);
			enet_peer_timeout(peer, 0, ms, ms);
			ENetEvent event;
			bool connected = false;
			auto deadline = Clock::now() + std::chrono::milliseconds(ms);
			while (!connected && Clock::now() < deadline)
			{
				if (enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
				{
					connected = true;
				}
			}
			if (connected)
			{
				// The acknowledgement of VERIFY_CONNECT leaves now.
				enet_host_flush(host);
			}
			else
			{
				enet_peer_reset(peer);
				peer = nullptr;
			}
			Say(connected ? "connected" : "failed");
		}
		else if (verb == "timeout" && peer)
		{
			unsigned limit = 0, minimum = 0, maximum = 0;
			words >> limit >> minimum >> maximum;
			enet_peer_timeout(peer, limit, minimum, maximum);
		}
		else if (verb == "send" && peer)
		{
			unsigned channel = 0;
			size_t size = 0;
			std::string kind;
			words >> channel >> kind >> size;
			enet_peer_send(peer, static_cast<uint8_t>(channel), PatternPacket(size, kind == "reliable"));
			enet_host_flush(host);
		}
		else if (verb == "recv")
		{
			unsigned ms = 0;
			words >> ms;
			auto deadline = Clock::now() + std::chrono::milliseconds(ms);
			std::string answer = "nothing";
			ENetEvent event;
			while (answer == "nothing" && Clock::now() < deadline)
			{
				if (enet_host_service(host, &event, 5) <= 0)
				{
					continue;
				}
				if (event.type == ENET_EVENT_TYPE_RECEIVE)
				{
					answer = "received " + std::to_string(event.channelID) + " " +
					         std::to_string(event.packet->dataLength) + (IsPattern(event.packet) ? " ok" : " bad");
					enet_packet_destroy(event.packet);
				}
				else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
				{
					answer = "disconnected";
					peer = nullptr;
				}
			}
			Say(answer);
		}
		else if (verb == "service")
		{
			unsigned ms = 0;
			words >> ms;
			auto deadline = Clock::now() + std::chrono::milliseconds(ms);
			ENetEvent event;
			while (Clock::now() < deadline)
			{
				if (enet_host_service(host, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_RECEIVE)
				{
					enet_packet_destroy(event.packet);
				}
			}
			Say("serviced");
		}
		else if (verb == "quit")
		{
			break;
		}
		else
		{
			Say("error " + verb);
		}
	}
	enet_host_destroy(host);
	return 0;
}

int RunEcho(unsigned port)
{
	ENetAddress address{};
	enet_address_set_host_ip(&address, "127.0.0.1");
	address.port = static_cast<uint16_t>(port);
	ENetHost* host = enet_host_create(&address, 2081, 2, 0, 0);
	if (!host)
	{
		Say("error bind");
		return 1;
	}
	Say("ready");
	pollfd input{STDIN_FILENO, POLLIN, 0};
	for (;;)
	{
		if (poll(&input, 1, 0) > 0)
		{
			break;
		}
		ENetEvent event;
		while (enet_host_service(host, &event, 1) > 0)
		{
			if (event.type == ENET_EVENT_TYPE_RECEIVE)
			{
				enet_peer_send(event.peer, event.channelID, event.packet);
			}
		}
	}
	enet_host_destroy(host);
	return 0;
}

int RunLoad(const char* target, unsigned port, unsigned peers, unsigned ms, size_t size, bool reliable)
{
	ENetHost* host = enet_host_create(nullptr, peers, 2, 0, 0);
	ENetAddress remote{};
	enet_address_set_host_ip(&remote, target);
	remote.port = static_cast<uint16_t>(port);
	std::vector<ENetPeer*> all;
	for (unsigned i = 0; i < peers; ++i)
	{
		all.push_back(enet_host_connect(host, &remote, 2, 0));
	}
	unsigned connected = 0;
	ENetEvent event;
	auto deadline = Clock::now() + std::chrono::seconds(5);
	while (connected < peers && Clock::now() < deadline)
	{
		if (enet_host_service(host, &event, 5) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
		{
			++connected;
		}
	}
	Say("connected " + std::to_string(connected));

	// Each peer keeps a window of packets in flight; every echo is answered
	// by the next packet.
	constexpr int kWindow = 8;
	for (ENetPeer* peer : all)
	{
		for (int i = 0; i < kWindow; ++i)
		{
			enet_peer_send(peer, 0, PatternPacket(size, reliable));
		}
	}
	uint64_t echoes = 0;
	// By peer slot.
	std::vector<uint64_t> echoesOf(host->peerCount);
	std::vector<uint64_t> echoesAtLastLook(host->peerCount);
	const auto start = Clock::now();
	const auto end = start + std::chrono::milliseconds(ms);
	auto lastRefill = start;
	// The deadline is also looked at between events (every 16 echoes, to
	// keep the clock out of the echo's cost): a flow without a 1 ms pause
	// never leaves the inner loop, and the count would go on past it.
	bool running = true;
	while (running && Clock::now() < end)
	{
		while (enet_host_service(host, &event, 1) > 0)
		{
			if (event.type == ENET_EVENT_TYPE_RECEIVE)
			{
				++echoes;
				++echoesOf[event.peer - host->peers];
				enet_packet_destroy(event.packet);
				enet_peer_send(event.peer, 0, PatternPacket(size, reliable));
				if (echoes % 16 == 0 && Clock::now() >= end)
				{
					running = false;
					break;
				}
			}
		}
		// Unreliable packets may be lost: a peer that has had no echo since
		// the last look gets a new window. Only such a peer: one more packet
		// for every peer each time would grow the load without end.
		if (!reliable && Clock::now() - lastRefill > std::chrono::milliseconds(50))
		{
			lastRefill = Clock::now();
			for (ENetPeer* peer : all)
			{
				const size_t slot = peer - host->peers;
				if (echoesOf[slot] == echoesAtLastLook[slot])
				{
					for (int i = 0; i < kWindow; ++i)
					{
						enet_peer_send(peer, 0, PatternPacket(size, reliable));
					}
				}
				echoesAtLastLook[slot] = echoesOf[slot];
			}
		}
	}
	const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
	Say("datagrams " + std::to_string(host->totalReceivedPackets + host->totalSentPackets) + " echoes " +
	    std::to_string(echoes) + " ms " + std::to_string(elapsed.count()));
	enet_host_destroy(host);
	return 0;
}

int RunIdle(size_t slots, unsigned calls)
{
	ENetAddress address{};
	enet_address_set_host_ip(&address, "127.0.0.1");
	ENetHost* host = enet_host_create(&address, slots, 2, 0, 0);
	auto start = Clock::now();
	for (unsigned i = 0; i < calls; ++i)
	{
		enet_host_service(host, nullptr, 0);
	}
	double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / calls;
	Say("ns " + std::to_string(ns));
	enet_host_destroy(host);
	return 0;
}
}

int main(int argc, char** argv)
{
	if (enet_initialize() != 0)
	{
		return 1;
	}
	std::ios::sync_with_stdio(false);
	if (argc >= 3 && std::strcmp(argv[1], "echo") == 0)
	{
		return RunEcho(std::stoul(argv[2]));
	}
	if (argc >= 8 && std::strcmp(argv[1], "load") == 0)
	{
		return RunLoad(argv[2], std::stoul(argv[3]), std::stoul(argv[4]), std::stoul(argv[5]), std::stoul(argv[6]),
		               std::strcmp(argv[7], "reliable") == 0);
	}
	if (argc >= 4 && std::strcmp(argv[1], "idle") == 0)
	{
		return RunIdle(std::stoul(argv[2]), std::stoul(argv[3]));
	}
	const char* bindHost = argc >= 3 && std::strcmp(argv[1], "--bind") == 0 ? argv[2] : nullptr;
	return RunScript(bindHost);
}
