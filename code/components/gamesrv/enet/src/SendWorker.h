#pragma once

// The senders of a socket: the batches of datagrams the socket layer holds
// through a busy service are sent by threads of their own, so that the
// kernel's work for each datagram (most of a relayed voice copy's cost on
// loopback) runs beside svNetwork instead of on it; a light service's few
// datagrams go out at once, sparing the handover. A destination always goes
// to the same sender, so datagrams to one address keep their order; there is
// no order between addresses to keep. Each sender sends from a socket of its
// own on the same port (SendSockets.h), the short datagrams through the one
// that never fragments them.
//
// Threads: Hold, Flush and WaitIdle are svNetwork's, which owns the batches
// being filled; each sender thread owns the batch it is sending. The handed
// batches and the spare ones are under each sender's mutex.

#include "SendSockets.h"
#include "enet/Socket.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace ky::enet
{
// An address in the family of the socket it is used on.
union SocketAddress
{
	sockaddr any;
	sockaddr_in v4;
	sockaddr_in6 v6;
};

constexpr size_t kBatchDatagrams = 64;
constexpr size_t kBatchBytes = 128 * 1024;
static_assert(kBatchBytes >= ENET_SOCKET_MAXIMUM_DATAGRAM);
// A service's first sends, while the senders have nothing to send, go
// straight to the socket: a light service (a reply to each of a few peers)
// then pays no copy and no handover, and its datagrams leave as they are
// made. What a busy service sends beyond them (a relay's copies to dozens of
// listeners) goes to the senders.
constexpr size_t kServiceSendsAtOnce = 16;

struct SendBatch
{
	std::array<mmsghdr, kBatchDatagrams> headers;
	std::array<iovec, kBatchDatagrams> pieces;
	std::array<SocketAddress, kBatchDatagrams> destinations;
	std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(kBatchBytes);
	size_t count = 0;
	size_t used = 0;
};

class SendWorkers
{
public:
	// One sender for each pair of sockets (the senders' own, which they
	// close when they stop).
	explicit SendWorkers(const std::vector<SenderSockets>& sockets);
	// Sends what was handed over, then stops.
	~SendWorkers();

	SendWorkers(const SendWorkers&) = delete;
	SendWorkers& operator=(const SendWorkers&) = delete;

	// Gathers the pieces as one datagram to `to` (the socket's connected
	// peer when null); a full batch is handed to its sender first.
	void Hold(const sockaddr* to, socklen_t toLength, const ENetBuffer* pieces, size_t count, size_t total);
	// Sends what is held: a full batch, or one whose sender is still busy,
	// through its sender; any other at once.
	void Flush();
	// Until every handed datagram has been given to the kernel (or lost).
	void WaitIdle();
	// Whether no handed datagram waits to be sent.
	bool Idle();

	// How many senders a socket gets on this machine.
	static size_t SenderCount();

private:
	class Sender;

	size_t SenderOf(const sockaddr* to);
	// No datagram is held or handed: a destination may change senders.
	bool NothingWaits();

	// Destinations get senders in turn as they first appear, so that a few
	// dozen busy ones (a relay's listeners) spread evenly over the senders
	// rather than as their hash falls: the sender with the most of them
	// sets the pace of all, since svNetwork waits for a sender that is
	// behind. Destinations whose hashes meet share a slot, and so a sender.
	// A slot keeps its sender while anything may wait to be sent; the table
	// starts afresh, once half full, when nothing does. svNetwork's.
	static constexpr size_t kDestinationSlotBits = 12;
	static constexpr size_t kDestinationSlots = size_t(1) << kDestinationSlotBits;
	static constexpr uint8_t kNoSender = 0xFF;
	std::array<uint8_t, kDestinationSlots> m_senderOfSlot;
	size_t m_slotsTaken = 0;
	size_t m_nextSender = 0;
	std::vector<std::unique_ptr<Sender>> m_senders;
};
}
