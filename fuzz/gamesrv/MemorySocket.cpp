/*
 * Backs ENet's socket and time calls with two in-memory queues and a hand-set clock. A send
 * gathers its buffers into one datagram on g_sent, and a receive takes the oldest one off
 * g_incoming. All state is global to the process, so a run starts by clearing the queues and
 * setting the clock.
 */
#include "MemorySocket.h"

#include <algorithm>
#include <cstring>

namespace memory_socket
{
namespace
{
std::deque<Datagram> g_incoming;
std::vector<Datagram> g_sent;
size_t g_refused = 0;
uint32_t g_now = 0;
uint64_t g_oversize = 0;
ky::enet::ENetAddress g_bound{};
}

std::deque<Datagram>& Incoming()
{
	return g_incoming;
}

std::vector<Datagram>& Sent()
{
	return g_sent;
}

size_t& RefusedSends()
{
	return g_refused;
}

void SetNow(uint32_t milliseconds)
{
	g_now = milliseconds;
}

uint32_t Now()
{
	return g_now;
}

void Clear()
{
	// The clock, the bound address and the oversize count outlive this.
	g_incoming.clear();
	g_sent.clear();
	g_refused = 0;
}
}

namespace ky::enet
{
using namespace memory_socket;

// The one socket's handle.
constexpr ENetSocket kSocket = 4;

ENetSocket enet_socket_create(ENetSocketType)
{
	return kSocket;
}

void enet_socket_destroy(ENetSocket)
{
	// Queued and sent datagrams go with the host, so read Sent() before destroying it.
	Clear();
}

void enet_socket_set_arrival(ENetSocket, ENetSocketArrival, void*)
{
}

int enet_socket_bind(ENetSocket, const ENetAddress* address)
{
	g_bound = *address;
	return 0;
}

int enet_socket_get_address(ENetSocket, ENetAddress* address)
{
	*address = g_bound;
	return 0;
}

int enet_socket_set_option(ENetSocket, int, int)
{
	return 0;
}

// Never blocks: the timeout is ignored, as no other thread could queue a datagram meanwhile.
int enet_socket_wait(ENetSocket, uint32_t* condition, uint32_t)
{
	*condition = g_incoming.empty() ? ENET_SOCKET_WAIT_NONE : ENET_SOCKET_WAIT_RECEIVE;
	return 0;
}

int enet_socket_send(ENetSocket, const ENetAddress* address, const ENetBuffer* buffers, size_t bufferCount)
{
	Datagram sent{*address, {}};
	for (size_t i = 0; i < bufferCount; ++i)
	{
		const auto* data = static_cast<const uint8_t*>(buffers[i].data);
		sent.bytes.insert(sent.bytes.end(), data, data + buffers[i].dataLength);
	}
	// As the real layer: a datagram gathered past the channel's limit is refused.
	if (sent.bytes.size() > ENET_SOCKET_MAXIMUM_DATAGRAM)
	{
		++g_refused;
		return -1;
	}
	// Taken before the move below, which leaves sent.bytes without its contents.
	int length = static_cast<int>(sent.bytes.size());
	g_sent.push_back(std::move(sent));
	return length;
}

void enet_socket_cork(ENetSocket)
{
}

void enet_socket_uncork(ENetSocket)
{
}

// Skips datagrams that don't fit until one does: with a 1400-byte buffer and 1500 and 20 bytes
// queued, it counts the first and returns 20.
int enet_socket_receive(ENetSocket, ENetAddress* address, ENetBuffer* buffers, size_t bufferCount)
{
	while (!g_incoming.empty())
	{
		Datagram datagram = std::move(g_incoming.front());
		g_incoming.pop_front();
		// A datagram longer than the buffer is dropped and counted, never cut.
		if (bufferCount == 0 || datagram.bytes.size() > buffers[0].dataLength)
		{
			++g_oversize;
			continue;
		}
		// An empty vector's data() may be null, which memcpy must not be given.
		if (!datagram.bytes.empty())
		{
			std::memcpy(buffers[0].data, datagram.bytes.data(), datagram.bytes.size());
		}
		*address = datagram.address;
		return static_cast<int>(datagram.bytes.size());
	}
	return 0;
}

uint32_t enet_socket_received_at(ENetSocket)
{
	return g_now;
}

size_t enet_socket_queued(ENetSocket)
{
	return g_incoming.size();
}

uint64_t enet_socket_dropped_total()
{
	return 0;
}

uint64_t enet_socket_oversize_total()
{
	return g_oversize;
}

void enet_socket_count_oversize()
{
	++g_oversize;
}

uint32_t enet_time_get()
{
	return g_now;
}

uint32_t enet_random_seed()
{
	// Constant, so the same input replays the same run.
	return 0x5EED;
}
}
