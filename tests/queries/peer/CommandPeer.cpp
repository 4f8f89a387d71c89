// A stock ENet client that joins the game channel and then sends what it is
// told. It connects with the token's hash and sends the connect packet;
// once the reply came it prints "joined", then reads lines from standard
// input:
//   send HEX     one reliable packet on channel 0 (type and body, in hex)
//   quit
// Every packet it receives is printed as "packet CHANNEL TYPE BODY" (type
// and body in hex), a disconnect as "disconnected". It stops at the end of
// its input, a disconnect, or after 60 seconds.
// Usage: CommandPeer HOST PORT TOKEN_HASH GUID TOKEN

#include <enet/enet.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

namespace
{
void SendBytes(ENetPeer* peer, const std::string& bytes)
{
	enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
}

std::string Hex(const uint8_t* data, size_t size)
{
	std::string text;
	char digits[3];
	for (size_t i = 0; i < size; ++i)
	{
		std::snprintf(digits, sizeof(digits), "%02x", data[i]);
		text += digits;
	}
	return text.empty() ? "-" : text;
}

std::string FromHex(const std::string& hex)
{
	std::string bytes;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
	{
		bytes += static_cast<char>(std::strtoul(hex.substr(i, 2).c_str(), nullptr, 16));
	}
	return bytes;
}

void Say(const std::string& line)
{
	std::printf("%s\n", line.c_str());
	std::fflush(stdout);
}

// False at the end of the input or on quit.
bool RunInputLine(ENetPeer* peer)
{
	std::string line;
	if (!std::getline(std::cin, line))
	{
		return false;
	}
	std::istringstream words(line);
	std::string verb, hex;
	words >> verb >> hex;
	if (verb == "send")
	{
		SendBytes(peer, FromHex(hex));
	}
	return verb != "quit";
}
}

int main(int argc, char** argv)
{
	if (argc != 6 || enet_initialize() != 0)
	{
		return 2;
	}
	ENetHost* host = enet_host_create(nullptr, 1, 0, 0, 0);
	ENetAddress address{};
	enet_address_set_host(&address, argv[1]);
	address.port = static_cast<uint16_t>(std::atoi(argv[2]));
	ENetPeer* peer = enet_host_connect(host, &address, 2, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
	const std::string form = std::string("guid=") + argv[4] + "&token=" + argv[5];

	bool joined = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (std::chrono::steady_clock::now() < deadline)
	{
		if (joined)
		{
			pollfd input{STDIN_FILENO, POLLIN, 0};
			if (poll(&input, 1, 0) > 0 && !RunInputLine(peer))
			{
				break;
			}
		}
		ENetEvent event;
		if (enet_host_service(host, &event, 10) <= 0)
		{
			continue;
		}
		if (event.type == ENET_EVENT_TYPE_CONNECT)
		{
			SendBytes(peer, std::string("\x01\x00\x00\x00", 4) + form);
		}
		else if (event.type == ENET_EVENT_TYPE_RECEIVE)
		{
			uint32_t type = 0;
			if (event.packet->dataLength >= 4)
			{
				std::memcpy(&type, event.packet->data, 4);
			}
			char head[32];
			std::snprintf(head, sizeof(head), "packet %u %08x ", event.channelID, type);
			Say(head + Hex(event.packet->data + 4, event.packet->dataLength >= 4 ? event.packet->dataLength - 4 : 0));
			if (type == 1 && !joined)
			{
				joined = true;
				Say("joined");
			}
			enet_packet_destroy(event.packet);
		}
		else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
		{
			Say("disconnected");
			break;
		}
	}
	enet_peer_disconnect_now(peer, 0);
	enet_host_flush(host);
	enet_host_destroy(host);
	enet_deinitialize();
	return 0;
}
