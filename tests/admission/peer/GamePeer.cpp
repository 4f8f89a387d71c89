// A stock ENet client that joins the game channel: it connects with the
// token's hash, sends the connect packet, a time-sync request once the
// reply came, and quits with a text once the answer and a second
// msgConVars (a changed setting) are in. Every packet it receives is
// printed as "packet CHANNEL TYPE BODY" (type and body in hex).
// Usage: GamePeer HOST PORT TOKEN_HASH GUID TOKEN [claim|watch]
//   claim: also claims the host role (base 7) once the reply came;
//   watch: quits only once the host role was announced free again.

#include <enet/enet.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
void Send(ENetPeer* peer, uint8_t channel, uint32_t type, const std::string& body)
{
	std::string bytes(4, '\0');
	std::memcpy(bytes.data(), &type, 4);
	bytes += body;
	enet_peer_send(peer, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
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
}

int main(int argc, char** argv)
{
	if (argc < 6 || argc > 7 || enet_initialize() != 0)
	{
		return 2;
	}
	const std::string mode = argc == 7 ? argv[6] : "";
	ENetHost* host = enet_host_create(nullptr, 1, 0, 0, 0);
	ENetAddress address{};
	enet_address_set_host(&address, argv[1]);
	address.port = static_cast<uint16_t>(std::atoi(argv[2]));
	ENetPeer* peer = enet_host_connect(host, &address, 2, static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));

	const std::string form = std::string("guid=") + argv[4] + "&token=" + argv[5];
	const uint32_t timeSync = 0xE56E37ED;
	const uint32_t conVars = 0x6ACBD583;
	const uint32_t hostMessage = 0xB3EA30DE;
	bool replied = false;
	bool hostFree = mode != "watch";
	bool synced = false;
	int settingsSeen = 0;
	bool quit = false;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	auto quitAt = deadline;
	while (std::chrono::steady_clock::now() < deadline)
	{
		ENetEvent event;
		if (enet_host_service(host, &event, 20) <= 0)
		{
			if (std::chrono::steady_clock::now() > quitAt)
			{
				break;
			}
			continue;
		}
		if (event.type == ENET_EVENT_TYPE_CONNECT)
		{
			std::printf("connected\n");
			Send(peer, 0, 1, form);
		}
		else if (event.type == ENET_EVENT_TYPE_RECEIVE)
		{
			uint32_t type = 0;
			if (event.packet->dataLength >= 4)
			{
				std::memcpy(&type, event.packet->data, 4);
			}
			std::printf("packet %u %08x %s\n", event.channelID, type,
			            Hex(event.packet->data + 4, event.packet->dataLength >= 4 ? event.packet->dataLength - 4 : 0).c_str());
			std::fflush(stdout);
			if (type == 1 && !replied)
			{
				replied = true;
				Send(peer, 1, 0x1C1303F8, std::string("\x01\x00\x00\x00\x02\x00\x00\x00", 8));
				if (mode == "claim")
				{
					Send(peer, 0, hostMessage, std::string("\x07\x00\x00\x00", 4));
				}
			}
			synced = synced || type == timeSync;
			settingsSeen += type == conVars ? 1 : 0;
			hostFree = hostFree || (type == hostMessage && event.packet->dataLength == 10 &&
			                        std::memcmp(event.packet->data + 4, "\xFF\xFF", 2) == 0);
			if (synced && settingsSeen >= 2 && hostFree && !quit)
			{
				quit = true;
				Send(peer, 0, 0x522CADD1, std::string("bye now\0", 8));
				quitAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
			}
			enet_packet_destroy(event.packet);
		}
		else if (event.type == ENET_EVENT_TYPE_DISCONNECT)
		{
			std::printf("disconnected\n");
			break;
		}
	}
	std::fflush(stdout);
	enet_host_destroy(host);
	enet_deinitialize();
	return 0;
}
