#pragma once

// The platform under the game channel's ENet: UDP sockets that are libuv
// handles on the svNetwork loop, named by small integer handles (4, 8, 12,
// ... never reused). When the loop sees datagrams waiting, they are read a
// batch at a time into the socket's queue, each with the time the kernel
// received it; ENet's receive takes them from there, so waiting never blocks.
// Sends go straight to the socket, or are held through a host's service and
// sent together by the socket's sender threads (one sendmmsg a batch), as
// are those the kernel has no room for at once.
//
// Threads: every operation but the clock and the drop count runs on
// svNetwork, which owns the sockets and their queues.

#include <cstddef>
#include <cstdint>

namespace ky::enet
{
using ENetSocket = int64_t;

enum ENetSocketType
{
	ENET_SOCKET_TYPE_STREAM = 1,
	ENET_SOCKET_TYPE_DATAGRAM = 2,
};

enum ENetSocketWait : uint32_t
{
	ENET_SOCKET_WAIT_NONE = 0,
	ENET_SOCKET_WAIT_SEND = 1 << 0,
	ENET_SOCKET_WAIT_RECEIVE = 1 << 1,
	ENET_SOCKET_WAIT_INTERRUPT = 1 << 2,
};

// An IPv6 endpoint; IPv4 ones are held IPv4-mapped (::ffff:a.b.c.d).
struct ENetAddress
{
	// Network byte order.
	uint8_t host[16];
	// Host byte order.
	uint16_t port;
	uint16_t scopeId;
};

bool enet_address_equal_endpoint(const ENetAddress& a, const ENetAddress& b);

struct ENetBuffer
{
	void* data;
	size_t dataLength;
};

// The longest datagram of the channel: a send gathered to more is refused,
// and a received one that is longer is dropped and counted.
inline constexpr size_t ENET_SOCKET_MAXIMUM_DATAGRAM = 8191;
// Datagrams waiting on one socket beyond this are dropped and counted.
inline constexpr size_t ENET_SOCKET_RECEIVE_QUEUE_LIMIT = 65536;

ENetSocket enet_socket_create(ENetSocketType type);
void enet_socket_destroy(ENetSocket socket);
// Run on svNetwork once after each poll of its loop in which datagrams were
// queued on the socket, and after each read that ends a rest of the socket
// (a millisecond between reads while datagrams keep coming), when some
// still wait, so that an owner can take them as they arrive instead of at
// its next tick. The owner clears
// it (nullptr) before the context goes, or destroys the socket.
using ENetSocketArrival = void (*)(void* context);
void enet_socket_set_arrival(ENetSocket socket, ENetSocketArrival arrival, void* context);
// An IPv4 (IPv4-mapped) address gets an IPv4 socket; any other a
// dual-stack one, whatever the host's bindv6only says. 0, or a negative
// error.
int enet_socket_bind(ENetSocket socket, const ENetAddress* address);
int enet_socket_get_address(ENetSocket socket, ENetAddress* address);
int enet_socket_set_option(ENetSocket socket, int option, int value);
int enet_socket_wait(ENetSocket socket, uint32_t* condition, uint32_t timeout);
// Bytes sent or held for sending, or -1.
int enet_socket_send(ENetSocket socket, const ENetAddress* address, const ENetBuffer* buffers, size_t bufferCount);
// While a socket is corked, its first few sends go out at once (when its
// senders have nothing left to send) and the rest are held and handed to its
// senders when the last cork goes or a batch is full; datagrams to one
// address keep their order. A host corks its socket for each service.
void enet_socket_cork(ENetSocket socket);
void enet_socket_uncork(ENetSocket socket);
// Bytes received, 0 when nothing is queued, or -1. A datagram longer than
// the buffer is dropped and counted, never handed over cut: a shortened
// command would still run.
int enet_socket_receive(ENetSocket socket, ENetAddress* address, ENetBuffer* buffers, size_t bufferCount);

// When the datagram the last receive returned reached the kernel, on the
// enet_time_get clock (taken from the kernel's stamp, so a datagram that
// waited in the kernel's queue shows that wait too); 0 for an unknown handle.
uint32_t enet_socket_received_at(ENetSocket socket);
// Datagrams waiting on the socket; 0 for an unknown handle.
size_t enet_socket_queued(ENetSocket socket);
// Any thread: datagrams dropped by full receive queues since the process
// started.
uint64_t enet_socket_dropped_total();
// Any thread: datagrams dropped for their length since the process started,
// by the socket layer or by a host (count_oversize) that cannot take them.
uint64_t enet_socket_oversize_total();
void enet_socket_count_oversize();

// Any thread: milliseconds since the component was loaded, 32 bits.
uint32_t enet_time_get();
// Any thread: the low 32 bits of the high-resolution clock.
uint32_t enet_random_seed();
}
