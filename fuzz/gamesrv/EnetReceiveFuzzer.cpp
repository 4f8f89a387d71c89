// The game channel's ENet, receive path first: a host of eight peer slots
// on a memory socket (MemorySocket.h) takes datagrams from four client
// addresses. The input is a script of steps, each a byte and its operands:
//   raw datagram     any bytes from a client;
//   connect          a well-formed CONNECT with fields from the input;
//   to peer          commands of any kind and fields for a peer slot, under
//                    the header that slot expects (its id and session),
//                    sequence numbers in the receive window when asked;
//   acknowledge      what the host sent to a client and wanted acknowledged,
//                    acknowledged as a client would, so connects complete;
//   clock            time moves on (retransmits, pings, timeouts);
//   server           the server sends (reliable, unreliable, fragmented),
//                    pings, disconnects, disconnects later or resets a peer;
//   gate             the server's connect gate starts or stops refusing.
// The host is serviced after each step. Besides memory safety, the peer table
// stays whole and the events pair up:
//   - the host's count of connected peers is the count of peers in a
//     connected state; active peers and free slots make up the table;
//   - a slot connects (event) only when not connected, and disconnects or
//     receives only when connected; events name a slot of the table;
//   - a received packet is on one of the peer's channels and no longer than
//     the host's limit; every datagram the host sends fits the protocol's
//     MTU and none is refused for its length;
//   - a peer the next send pass would leave out (on the wheel, not ready)
//     has nothing queued, no timer due now, and wakes no later than its
//     retransmission or ping comes due; a free slot is in neither.

#include "FuzzScript.h"
#include "MemorySocket.h"

#include "Internal.h"
#include "enet/Commands.h"
#include "enet/Enet.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FuzzCheck.h"

namespace
{
using fuzz::Script;
using namespace ky::enet;

constexpr size_t kPeers = 8;
constexpr size_t kChannels = 2;
constexpr size_t kAddresses = 4;
constexpr size_t kMaxSteps = 128;
constexpr int kMaxEventsPerService = 64;

ENetAddress ClientAddress(size_t index)
{
	ENetAddress address{};
	address.host[10] = 0xFF;
	address.host[11] = 0xFF;
	address.host[12] = 10;
	address.host[15] = uint8_t(1 + index);
	address.port = uint16_t(40000 + index);
	return address;
}

bool g_refuseConnects = false;

bool Gate(ENetHost*, const ENetAddress&, uint32_t)
{
	return !g_refuseConnects;
}

template<typename T>
void Append(std::vector<uint8_t>& out, const T& value)
{
	const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
	out.insert(out.end(), bytes, bytes + sizeof(T));
}

void Queue(const ENetAddress& from, std::vector<uint8_t> bytes)
{
	memory_socket::Incoming().push_back({from, std::move(bytes)});
}

class Harness
{
public:
	Harness()
	{
		memory_socket::Clear();
		memory_socket::SetNow(1000);
		ENetAddress bind{};
		bind.port = 30120;
		m_host = enet_host_create(&bind, kPeers, kChannels, 0, 0);
		Check(m_host != nullptr);
		m_host->connectGate = &Gate;
		g_refuseConnects = false;
	}

	~Harness()
	{
		enet_host_destroy(m_host);
	}

	void Step(Script& script)
	{
		switch (script.Byte() % 7)
		{
		case 0:
			Raw(script);
			break;
		case 1:
			Connect(script);
			break;
		case 2:
			ToPeer(script);
			break;
		case 3:
			AcknowledgeSent(script.Byte() % kAddresses);
			break;
		case 4:
			memory_socket::SetNow(memory_socket::Now() + (script.Byte() & 0x80 ? uint32_t(script.Byte()) * 1000 : script.Byte() * 8u));
			break;
		case 5:
			Server(script);
			break;
		case 6:
			g_refuseConnects = !g_refuseConnects;
			break;
		}
		Service();
		CheckTable();
	}

private:
	void Raw(Script& script)
	{
		size_t from = script.Byte() % kAddresses;
		Queue(ClientAddress(from), script.Bytes(script.Word() % 1500));
	}

	void Connect(Script& script)
	{
		size_t from = script.Byte() % kAddresses;
		std::vector<uint8_t> datagram;
		Append(datagram, htons(uint16_t(ENET_PROTOCOL_MAXIMUM_PEER_ID | ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)));
		Append(datagram, htons(uint16_t(memory_socket::Now())));
		ENetProtocolConnect connect{};
		connect.header.command = ENET_PROTOCOL_COMMAND_CONNECT | ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE;
		connect.header.channelID = 0xFF;
		connect.header.reliableSequenceNumber = htons(1);
		connect.outgoingPeerID = htons(uint16_t(from));
		connect.incomingSessionID = script.Byte();
		connect.outgoingSessionID = script.Byte();
		uint8_t shape = script.Byte();
		connect.mtu = htonl(shape & 1 ? script.Long() : 1400);
		connect.windowSize = htonl(shape & 2 ? script.Long() : ENET_PROTOCOL_MAXIMUM_WINDOW_SIZE);
		connect.channelCount = htonl(shape & 4 ? script.Long() : 1 + script.Byte() % 4);
		connect.incomingBandwidth = htonl(shape & 8 ? script.Long() : 0);
		connect.outgoingBandwidth = htonl(shape & 16 ? script.Long() : 0);
		connect.packetThrottleInterval = htonl(shape & 32 ? script.Long() : 5000);
		connect.packetThrottleAcceleration = htonl(2);
		connect.packetThrottleDeceleration = htonl(2);
		connect.connectID = script.Long();
		connect.data = htonl(script.Long());
		Append(datagram, connect);
		Queue(ClientAddress(from), std::move(datagram));
	}

	// The header a client of `peer` sends under.
	std::vector<uint8_t> HeaderFor(const ENetPeer& peer, size_t slot)
	{
		std::vector<uint8_t> datagram;
		uint16_t word = uint16_t(slot) | uint16_t(peer.incomingSessionID << ENET_PROTOCOL_HEADER_SESSION_SHIFT) |
		                ENET_PROTOCOL_HEADER_FLAG_SENT_TIME;
		Append(datagram, htons(word));
		Append(datagram, htons(uint16_t(memory_socket::Now())));
		return datagram;
	}

	void ToPeer(Script& script)
	{
		size_t slot = script.Byte() % kPeers;
		const ENetPeer& peer = m_host->peers[slot];
		std::vector<uint8_t> datagram = HeaderFor(peer, slot);
		int commands = 1 + script.Byte() % 4;
		for (int i = 0; i < commands; ++i)
		{
			uint8_t kind = script.Byte();
			// The low bits name the command, the top two are its flags, the
			// two between ask for the peer's channel and window.
			uint8_t number = kind & ENET_PROTOCOL_COMMAND_MASK;
			if (number == 0 || number >= ENET_PROTOCOL_COMMAND_COUNT)
			{
				number = uint8_t(1 + number % (ENET_PROTOCOL_COMMAND_COUNT - 1));
			}
			ENetProtocol command{};
			std::vector<uint8_t> fields = script.Bytes(kCommandSizes[number]);
			if (!fields.empty())
			{
				std::memcpy(&command, fields.data(), fields.size());
			}
			command.header.command = uint8_t(number | (kind & 0xC0));
			uint8_t channel = command.header.channelID;
			if (kind & 0x20)
			{
				channel %= std::max<size_t>(peer.channelCount, 1);
				command.header.channelID = channel;
			}
			if ((kind & 0x10) && channel < peer.channelCount)
			{
				// In the channel's window, so it is taken, not discarded: the
				// first field byte (the command's own place) says how far
				// ahead (a reliable command is one ahead, an unreliable one
				// names the last reliable).
				uint16_t next = uint16_t(peer.channels[channel].incomingReliableSequenceNumber + (fields.empty() ? 0 : fields[0] % 3));
				command.header.reliableSequenceNumber = next;
			}
			command.header.reliableSequenceNumber = htons(command.header.reliableSequenceNumber);
			size_t payload = 0;
			switch (number)
			{
			case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
				payload = ntohs(command.sendReliable.dataLength) % 1200;
				command.sendReliable.dataLength = htons(uint16_t(payload));
				break;
			case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
				payload = ntohs(command.sendUnreliable.dataLength) % 1200;
				command.sendUnreliable.dataLength = htons(uint16_t(payload));
				break;
			case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
				payload = ntohs(command.sendUnsequenced.dataLength) % 1200;
				command.sendUnsequenced.dataLength = htons(uint16_t(payload));
				break;
			case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
			case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
				// Lengths as the input has them: fragments are where bounds matter.
				payload = std::min<size_t>(ntohs(command.sendFragment.dataLength), 1200);
				break;
			default:
				break;
			}
			datagram.insert(datagram.end(), reinterpret_cast<const uint8_t*>(&command),
			                reinterpret_cast<const uint8_t*>(&command) + kCommandSizes[number]);
			std::vector<uint8_t> data = script.Bytes(payload);
			datagram.insert(datagram.end(), data.begin(), data.end());
		}
		Queue(peer.address, std::move(datagram));
	}

	// Acknowledges, from client `index`, every command the host sent it that
	// asked for an acknowledgement, as that client's ENet would.
	void AcknowledgeSent(size_t index)
	{
		ENetAddress client = ClientAddress(index);
		ENetPeer* peer = nullptr;
		size_t slot = 0;
		for (size_t i = 0; i < kPeers; ++i)
		{
			if (m_host->peers[i].state != ENET_PEER_STATE_DISCONNECTED && enet_address_equal_endpoint(m_host->peers[i].address, client))
			{
				peer = &m_host->peers[i];
				slot = i;
			}
		}
		if (!peer)
		{
			return;
		}
		std::vector<uint8_t> datagram = HeaderFor(*peer, slot);
		size_t acknowledgements = 0;
		for (const memory_socket::Datagram& sent : m_unacknowledged)
		{
			if (!enet_address_equal_endpoint(sent.address, client) || sent.bytes.size() < 2)
			{
				continue;
			}
			const uint8_t* cursor = sent.bytes.data();
			const uint8_t* end = cursor + sent.bytes.size();
			uint16_t word = uint16_t(cursor[0] << 8 | cursor[1]);
			uint16_t sentTime = 0;
			cursor += 2;
			if (word & ENET_PROTOCOL_HEADER_FLAG_SENT_TIME)
			{
				if (end - cursor < 2)
				{
					continue;
				}
				sentTime = uint16_t(cursor[0] << 8 | cursor[1]);
				cursor += 2;
			}
			while (end - cursor >= 4 && acknowledgements < ENET_PROTOCOL_MAXIMUM_PACKET_COMMANDS)
			{
				uint8_t number = cursor[0] & ENET_PROTOCOL_COMMAND_MASK;
				if (number == 0 || number >= ENET_PROTOCOL_COMMAND_COUNT || size_t(end - cursor) < kCommandSizes[number])
				{
					break;
				}
				ENetProtocol command{};
				std::memcpy(&command, cursor, kCommandSizes[number]);
				cursor += kCommandSizes[number];
				switch (number)
				{
				case ENET_PROTOCOL_COMMAND_SEND_RELIABLE:
					cursor += std::min<size_t>(size_t(end - cursor), ntohs(command.sendReliable.dataLength));
					break;
				case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE:
					cursor += std::min<size_t>(size_t(end - cursor), ntohs(command.sendUnreliable.dataLength));
					break;
				case ENET_PROTOCOL_COMMAND_SEND_UNSEQUENCED:
					cursor += std::min<size_t>(size_t(end - cursor), ntohs(command.sendUnsequenced.dataLength));
					break;
				case ENET_PROTOCOL_COMMAND_SEND_FRAGMENT:
				case ENET_PROTOCOL_COMMAND_SEND_UNRELIABLE_FRAGMENT:
					cursor += std::min<size_t>(size_t(end - cursor), ntohs(command.sendFragment.dataLength));
					break;
				default:
					break;
				}
				if (!(command.header.command & ENET_PROTOCOL_COMMAND_FLAG_ACKNOWLEDGE))
				{
					continue;
				}
				ENetProtocolAcknowledge acknowledge{};
				acknowledge.header.command = ENET_PROTOCOL_COMMAND_ACKNOWLEDGE;
				acknowledge.header.channelID = command.header.channelID;
				acknowledge.receivedReliableSequenceNumber = command.header.reliableSequenceNumber;
				acknowledge.receivedSentTime = htons(sentTime);
				Append(datagram, acknowledge);
				++acknowledgements;
			}
		}
		std::erase_if(m_unacknowledged, [&](const memory_socket::Datagram& sent) { return enet_address_equal_endpoint(sent.address, client); });
		if (acknowledgements > 0)
		{
			Queue(peer->address, std::move(datagram));
		}
	}

	void Server(Script& script)
	{
		ENetPeer& peer = m_host->peers[script.Byte() % kPeers];
		uint8_t action = script.Byte();
		switch (action % 6)
		{
		case 0:
		case 1:
		{
			// Up to four times the MTU, so a reliable or an unreliable packet
			// goes out in fragments.
			size_t length = script.Word() % 6000;
			std::vector<uint8_t> data(length, uint8_t(action));
			uint32_t flags = action % 6 == 0 ? ENET_PACKET_FLAG_RELIABLE : (action & 0x40 ? ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT : 0);
			if (action & 0x80)
			{
				flags |= ENET_PACKET_FLAG_UNSEQUENCED;
			}
			ENetPacket* packet = enet_packet_create(data.data(), data.size(), flags);
			if (enet_peer_send(&peer, uint8_t(script.Byte() % (kChannels + 1)), packet) < 0)
			{
				enet_packet_destroy(packet);
			}
			break;
		}
		case 2:
			enet_peer_ping(&peer);
			break;
		case 3:
			enet_peer_disconnect(&peer, script.Long());
			break;
		case 4:
			enet_peer_disconnect_later(&peer, script.Long());
			break;
		case 5:
			enet_peer_reset(&peer);
			break;
		}
		// A reset (and a disconnect of a peer not yet connected) ends the
		// peer at once, with no event.
		size_t slot = size_t(&peer - m_host->peers);
		if (peer.state == ENET_PEER_STATE_DISCONNECTED)
		{
			m_connected[slot] = false;
		}
	}

	void Service()
	{
		ENetEvent event{};
		for (int i = 0; i < kMaxEventsPerService && enet_host_service(m_host, &event, 0) > 0; ++i)
		{
			Check(event.peer >= m_host->peers && event.peer < m_host->peers + m_host->peerCount);
			size_t slot = size_t(event.peer - m_host->peers);
			switch (event.type)
			{
			case ENET_EVENT_TYPE_CONNECT:
				Check(!m_connected[slot]);
				m_connected[slot] = true;
				break;
			case ENET_EVENT_TYPE_DISCONNECT:
				Check(m_connected[slot]);
				m_connected[slot] = false;
				break;
			case ENET_EVENT_TYPE_RECEIVE:
				Check(m_connected[slot]);
				Check(event.channelID < event.peer->channelCount);
				Check(event.packet != nullptr && event.packet->dataLength <= m_host->maximumPacketSize);
				enet_packet_destroy(event.packet);
				break;
			case ENET_EVENT_TYPE_NONE:
				break;
			}
		}
		for (memory_socket::Datagram& sent : memory_socket::Sent())
		{
			Check(sent.bytes.size() <= ENET_PROTOCOL_MAXIMUM_MTU);
			m_unacknowledged.push_back(std::move(sent));
		}
		memory_socket::Sent().clear();
		Check(memory_socket::RefusedSends() == 0);
		// What a client never acknowledges is resent; keep the latest only.
		if (m_unacknowledged.size() > 256)
		{
			m_unacknowledged.erase(m_unacknowledged.begin(), m_unacknowledged.end() - 256);
		}
	}

	void CheckTable()
	{
		size_t connected = 0;
		size_t inUse = 0;
		for (size_t i = 0; i < m_host->peerCount; ++i)
		{
			const ENetPeer& peer = m_host->peers[i];
			if (peer.state == ENET_PEER_STATE_CONNECTED || peer.state == ENET_PEER_STATE_DISCONNECT_LATER)
			{
				++connected;
			}
			if (peer.state != ENET_PEER_STATE_DISCONNECTED)
			{
				++inUse;
				Check(peer.mtu >= ENET_PROTOCOL_MINIMUM_MTU && peer.mtu <= ENET_PROTOCOL_MAXIMUM_MTU);
			}
			// A disconnect drops the channels with the queues.
			if (peer.state >= ENET_PEER_STATE_ACKNOWLEDGING_CONNECT && peer.state <= ENET_PEER_STATE_DISCONNECT_LATER)
			{
				Check(peer.channelCount >= 1 && peer.channelCount <= kChannels);
			}
		}
		Check(connected == m_host->connectedPeers);
		size_t active = 0;
		for (ENetListNode* node = ListBegin(m_host->activePeers); node != ListEnd(m_host->activePeers); node = node->next)
		{
			Check(PeerOfActiveLink(node)->state != ENET_PEER_STATE_DISCONNECTED);
			Check(++active <= m_host->peerCount);
		}
		Check(active == inUse && active + m_host->freeSlotCount == m_host->peerCount);
		CheckSchedule();
	}

	void CheckSchedule()
	{
		const uint32_t now = m_host->serviceTime;
		for (size_t i = 0; i < m_host->peerCount; ++i)
		{
			const ENetPeer& peer = m_host->peers[i];
			const bool ready = ListLinked(peer.readyList);
			const bool waiting = ListLinked(peer.wakeList);
			if (peer.state == ENET_PEER_STATE_DISCONNECTED)
			{
				Check(!ready && !waiting);
				continue;
			}
			Check(!(ready && waiting));
			if (peer.state == ENET_PEER_STATE_ZOMBIE || ready)
			{
				continue;
			}
			Check(waiting);
			Check(ListEmpty(peer.acknowledgements) && ListEmpty(peer.outgoingReliableCommands) &&
			      ListEmpty(peer.outgoingUnreliableCommands));
			Check(TimeLess(now, peer.wakeTime));
			if (!ListEmpty(peer.sentReliableCommands))
			{
				Check(!TimeGreaterEqual(now, peer.nextTimeout));
				Check(!TimeLess(peer.nextTimeout, peer.wakeTime));
			}
			else
			{
				Check(TimeDifference(now, peer.lastReceiveTime) < peer.pingInterval);
				Check(!TimeLess(peer.lastReceiveTime + peer.pingInterval, peer.wakeTime));
			}
		}
	}

	ENetHost* m_host;
	std::array<bool, kPeers> m_connected{};
	std::vector<memory_socket::Datagram> m_unacknowledged;
};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	Script script(data, size);
	Harness harness;
	for (size_t step = 0; step < kMaxSteps && !script.Done(); ++step)
	{
		harness.Step(script);
	}
	return 0;
}
