#pragma once

// The platform under the game channel's ENet for the fuzzer: one socket in
// memory, whose received datagrams the fuzzer queues and whose sent ones it
// reads back, and a clock the fuzzer moves. It stands in for the libuv
// socket layer (UvSocket.cpp) behind the same declarations (enet/Socket.h).
// Single-threaded: the fuzzer's thread owns everything here.

#include "enet/Socket.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace memory_socket
{
struct Datagram
{
	ky::enet::ENetAddress address;
	std::vector<uint8_t> bytes;
};

// Waiting to be received, oldest first.
std::deque<Datagram>& Incoming();
// Sent since the last Clear(), in order.
std::vector<Datagram>& Sent();
// Datagrams a send refused for their length.
size_t& RefusedSends();

void SetNow(uint32_t milliseconds);
uint32_t Now();

// Forgets every queued and sent datagram.
void Clear();
}
