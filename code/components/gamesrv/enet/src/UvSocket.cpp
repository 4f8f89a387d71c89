// ENet's platform on libuv: see enet/Socket.h.

#include "Internal.h"
#include "SendSockets.h"
#include "SendWorker.h"
#include "enet/Enet.h"

#include "Error.h"
#include "UvLoopManager.h"

#include <uv.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ky::enet
{
namespace
{
// Taken when the library is loaded, before any host exists.
const uint64_t g_clockBase = uv_hrtime();

// The socket is read a batch at a time, each datagram into a slot one byte
// longer than the channel's longest, so that a longer one is seen (cut to
// the slot) and dropped, never handed over cut.
constexpr size_t kReadBatch = 32;
constexpr size_t kReadSlot = ENET_SOCKET_MAXIMUM_DATAGRAM + 1;
// Batches read per readiness before the loop goes on to its other work.
constexpr int kReadBatchesPerPoll = 4;
constexpr size_t kFullRead = kReadBatch * kReadBatchesPerPoll;
// How long a socket rests between reads while datagrams keep coming but
// the loop keeps up with them. A loop faster than the datagrams would read
// one or none a turn, each read a call, and stop and start its watch for
// nearly every datagram (at 2,048 players with events, 17,000 turns a
// second, each a read and two changes of the watch); resting, it reads what
// came meanwhile in one call and services it at once. A datagram that comes
// while the socket rests waits for the rest's end, a millisecond or two.
constexpr uint64_t kRestMs = 1;
// The kernel's queue of received datagrams is where a host that cannot keep
// up makes its senders wait: deep enough for a stall of some tens of
// milliseconds under many peers, shallow enough that an overload drops
// rather than holds datagrams for seconds (the host reads as fast as it
// services, so a deeper queue only adds delay).
constexpr int kSocketReceiveBytes = 1024 * 1024;
constexpr int kSocketSendBytes = 4 * 1024 * 1024;

// A received datagram waiting for ENet; its bytes are in its socket's
// waiting bytes at `offset`, counted from the first byte ever queued.
// `arrivedAt` is when the kernel took it, on the enet_time_get clock.
struct Datagram
{
	sockaddr_in6 sender;
	uint64_t offset;
	size_t length;
	uint32_t arrivedAt;
};

// One recvmmsg's worth of datagrams, with the kernel's receive time of each.
struct ReadBatch
{
	std::array<mmsghdr, kReadBatch> headers;
	std::array<iovec, kReadBatch> pieces;
	std::array<sockaddr_in6, kReadBatch> senders;
	// Room for one SCM_TIMESTAMPNS each.
	std::array<std::array<uint8_t, CMSG_SPACE(sizeof(timespec))>, kReadBatch> controls;
	std::unique_ptr<uint8_t[]> bytes = std::make_unique_for_overwrite<uint8_t[]>(kReadBatch * kReadSlot);
	// The headers from the first on that the kernel may have written since
	// they were set: each read sets only those again, so that a read that
	// finds nothing costs no more than the call.
	size_t written = kReadBatch;
};

// Watches a duplicate of a socket's descriptor for datagrams, so that they
// are read here a batch at a time with the kernel's receive time (libuv's
// reading gives neither); libuv keeps the descriptor itself for sending.
// Closing the watch closes the duplicate.
struct ReadWatch
{
	uv_poll_t poll{};
	int fd = -1;
};

struct UdpSocket
{
	// Allocated with the socket; freed by its close callback. It sends;
	// reading is the watch's.
	uv_udp_t* handle = nullptr;
	// Made by the bind.
	ReadWatch* readable = nullptr;
	// Started when a datagram is queued, so that the owner's arrival
	// function runs once after that poll's reads; allocated and freed as the
	// handle is.
	uv_check_t* arrivalCheck = nullptr;
	// While datagrams keep coming, the socket is not watched (a watched
	// socket runs the kernel's wake-up of its watcher for every datagram it
	// receives and every one it sends): it rests (kRestMs) between reads,
	// or, while each read takes all a read may, is read once per turn of the
	// loop (drain). The watch is started again once a read finds nothing.
	// Allocated and freed as the handle is.
	uv_timer_t* rest = nullptr;
	uv_idle_t* drain = nullptr;
	ENetSocketArrival arrival = nullptr;
	void* arrivalContext = nullptr;
	// Bound to an IPv4 address: an IPv4 socket, which spares every datagram
	// the IPv6 layer's detour. Set by the bind.
	bool ipv4 = false;
	// Corks taken and not yet released; while any is, sends past the
	// at-once share are held.
	int corks = 0;
	// Sends of the corked service that may still go straight to the socket;
	// set by its first send, which asks whether the senders still send.
	std::optional<size_t> atOnceLeft;
	// Made by the bind, with a descriptor of their own.
	std::unique_ptr<SendWorkers> senders;
	// svNetwork only, as everything below.
	ReadBatch read;
	std::deque<Datagram> queue;
	// The waiting datagrams' bytes one after another, so that queueing one
	// allocates nothing once the socket has seen its busiest burst.
	std::vector<uint8_t> waiting;
	// The offset of waiting[0] among all bytes ever queued.
	uint64_t waitingBase = 0;
	// When the datagram the last receive returned reached the kernel.
	uint32_t lastArrivedAt = 0;

	void Push(const sockaddr_in6& sender, const uint8_t* bytes, size_t length, uint32_t arrivedAt)
	{
		queue.push_back(Datagram{sender, waitingBase + waiting.size(), length, arrivedAt});
		waiting.insert(waiting.end(), bytes, bytes + length);
	}

	// The front datagram's bytes, valid until the next Push or Pop.
	const uint8_t* FrontBytes() const { return waiting.data() + (queue.front().offset - waitingBase); }

	void Pop()
	{
		queue.pop_front();
		if (queue.empty())
		{
			waitingBase += waiting.size();
			waiting.clear();
		}
		else if (size_t consumed = queue.front().offset - waitingBase; consumed > waiting.size() / 2)
		{
			// A queue that never empties still gives its read bytes back.
			waiting.erase(waiting.begin(), waiting.begin() + static_cast<ptrdiff_t>(consumed));
			waitingBase += consumed;
		}
	}

	~UdpSocket()
	{
		senders.reset();
		if (readable)
		{
			uv_close(reinterpret_cast<uv_handle_t*>(&readable->poll), [](uv_handle_t* closed) {
				auto* watch = reinterpret_cast<ReadWatch*>(closed);
				::close(watch->fd);
				delete watch;
			});
		}
		uv_close(reinterpret_cast<uv_handle_t*>(handle),
		         [](uv_handle_t* closed) { delete reinterpret_cast<uv_udp_t*>(closed); });
		uv_close(reinterpret_cast<uv_handle_t*>(arrivalCheck),
		         [](uv_handle_t* closed) { delete reinterpret_cast<uv_check_t*>(closed); });
		uv_close(reinterpret_cast<uv_handle_t*>(drain),
		         [](uv_handle_t* closed) { delete reinterpret_cast<uv_idle_t*>(closed); });
		uv_close(reinterpret_cast<uv_handle_t*>(rest),
		         [](uv_handle_t* closed) { delete reinterpret_cast<uv_timer_t*>(closed); });
	}
};

// svNetwork only: changed by create and destroy, which run where hosts are
// made and destroyed.
std::unordered_map<ENetSocket, std::shared_ptr<UdpSocket>> g_sockets;
ENetSocket g_lastHandle = 0;
// The socket the last lookup found: every call of a host's service names
// the same one, so most lookups skip the map. Handles count from 4, so 0
// names none. svNetwork only, as the map.
ENetSocket g_foundHandle = 0;
UdpSocket* g_found = nullptr;

std::atomic<uint64_t> g_droppedDatagrams{0};
std::atomic<uint64_t> g_oversizeDatagrams{0};

UdpSocket* Find(ENetSocket handle)
{
	if (handle == g_foundHandle)
	{
		return g_found;
	}
	auto it = g_sockets.find(handle);
	if (it == g_sockets.end())
	{
		return nullptr;
	}
	g_foundHandle = handle;
	g_found = it->second.get();
	return g_found;
}

bool IsIpv4Mapped(const uint8_t* host)
{
	static const uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
	return std::memcmp(host, kPrefix, sizeof(kPrefix)) == 0;
}

SocketAddress ToSocketAddress(const ENetAddress* address, bool ipv4)
{
	SocketAddress result{};
	if (ipv4)
	{
		result.v4.sin_family = AF_INET;
		if (address)
		{
			std::memcpy(&result.v4.sin_addr, address->host + 12, 4);
			result.v4.sin_port = htons(address->port);
		}
		return result;
	}
	result.v6.sin6_family = AF_INET6;
	if (address)
	{
		std::memcpy(&result.v6.sin6_addr, address->host, 16);
		result.v6.sin6_port = htons(address->port);
		result.v6.sin6_scope_id = address->scopeId;
	}
	return result;
}

// Whatever family a socket reports, as ENet holds it: IPv4 mapped.
sockaddr_in6 MappedSocketAddress(const sockaddr* from)
{
	if (from->sa_family == AF_INET6)
	{
		return *reinterpret_cast<const sockaddr_in6*>(from);
	}
	const auto* v4 = reinterpret_cast<const sockaddr_in*>(from);
	sockaddr_in6 result{};
	result.sin6_family = AF_INET6;
	result.sin6_port = v4->sin_port;
	auto* host = reinterpret_cast<uint8_t*>(&result.sin6_addr);
	host[10] = 0xFF;
	host[11] = 0xFF;
	std::memcpy(host + 12, &v4->sin_addr, 4);
	return result;
}

void FromSocketAddress(const sockaddr_in6& from, ENetAddress* address)
{
	std::memcpy(address->host, &from.sin6_addr, 16);
	address->port = ntohs(from.sin6_port);
	address->scopeId = static_cast<uint16_t>(from.sin6_scope_id);
}

// The owner takes what the reads queued.
void RunArrival(UdpSocket& socket)
{
	uv_check_stop(socket.arrivalCheck);
	if (socket.arrival && !socket.queue.empty())
	{
		socket.arrival(socket.arrivalContext);
	}
}

void OnArrivalCheck(uv_check_t* check)
{
	RunArrival(*static_cast<UdpSocket*>(check->data));
}

// The kernel's receive time of a datagram on the enet_time_get clock: now
// less the time it has waited since (never less than nothing, should the
// wall clock step back).
uint32_t ArrivalOf(const msghdr& header, const timespec& wallNow, uint32_t now)
{
	auto* message = const_cast<msghdr*>(&header);
	for (cmsghdr* control = CMSG_FIRSTHDR(message); control; control = CMSG_NXTHDR(message, control))
	{
		if (control->cmsg_level == SOL_SOCKET && control->cmsg_type == SCM_TIMESTAMPNS)
		{
			timespec stamp;
			std::memcpy(&stamp, CMSG_DATA(control), sizeof(stamp));
			int64_t waitedMs =
			    (int64_t(wallNow.tv_sec) - stamp.tv_sec) * 1000 + (wallNow.tv_nsec - stamp.tv_nsec) / 1000000;
			return now - static_cast<uint32_t>(std::clamp<int64_t>(waitedMs, 0, INT32_MAX));
		}
	}
	return now;
}

// The wall clock and the enet_time_get clock at one moment. A thread
// preempted between the two reads would shift every arrival of the batch
// by the gap, so the wall clock is read until no whole millisecond of the
// other clock passed around it (a few tries, then the last pair).
std::pair<timespec, uint32_t> ClocksNow()
{
	constexpr int kTries = 4;
	timespec wall{};
	uint32_t before = enet_time_get();
	uint32_t after = before;
	for (int attempt = 0; attempt < kTries; ++attempt)
	{
		clock_gettime(CLOCK_REALTIME, &wall);
		after = enet_time_get();
		if (after - before <= 1)
		{
			break;
		}
		before = after;
	}
	return {wall, after};
}

// Reads one batch off the socket into its queue; the number of datagrams
// read, 0 when none waited.
size_t ReadOnce(UdpSocket& socket, int fd)
{
	ReadBatch& batch = socket.read;
	for (size_t i = 0; i < batch.written; ++i)
	{
		batch.pieces[i] = iovec{batch.bytes.get() + i * kReadSlot, kReadSlot};
		msghdr& header = batch.headers[i].msg_hdr;
		header = msghdr{};
		header.msg_name = &batch.senders[i];
		header.msg_namelen = sizeof(batch.senders[i]);
		header.msg_iov = &batch.pieces[i];
		header.msg_iovlen = 1;
		header.msg_control = batch.controls[i].data();
		header.msg_controllen = batch.controls[i].size();
	}
	int count;
	do
	{
		count = recvmmsg(fd, batch.headers.data(), kReadBatch, MSG_DONTWAIT, nullptr);
	} while (count < 0 && errno == EINTR);
	// Those it filled, and the one it stopped at.
	batch.written = std::min(static_cast<size_t>(std::max(count, 0)) + 1, kReadBatch);
	if (count <= 0)
	{
		// Nothing waits, or a read error (such as an ICMP report of an
		// earlier send), which loses nothing that was received.
		return 0;
	}

	const auto [wallNow, now] = ClocksNow();
	for (int i = 0; i < count; ++i)
	{
		const msghdr& header = batch.headers[i].msg_hdr;
		const size_t length = batch.headers[i].msg_len;
		const auto* sender = static_cast<const sockaddr*>(header.msg_name);
		if (length == 0 || header.msg_namelen == 0 || (sender->sa_family != AF_INET6 && sender->sa_family != AF_INET))
		{
			continue;
		}
		if ((header.msg_flags & MSG_TRUNC) || length > ENET_SOCKET_MAXIMUM_DATAGRAM)
		{
			enet_socket_count_oversize();
		}
		else if (socket.queue.size() >= ENET_SOCKET_RECEIVE_QUEUE_LIMIT)
		{
			g_droppedDatagrams.fetch_add(1, std::memory_order_relaxed);
		}
		else
		{
			socket.Push(MappedSocketAddress(sender), static_cast<const uint8_t*>(header.msg_iov->iov_base), length,
			            ArrivalOf(header, wallNow, now));
		}
	}
	return static_cast<size_t>(count);
}

// Reads what the socket has (a few batches at most); the number of
// datagrams read.
size_t ReadAvailable(UdpSocket& socket)
{
	const int fd = socket.readable->fd;
	const size_t queuedBefore = socket.queue.size();
	size_t read = 0;
	for (int i = 0; i < kReadBatchesPerPoll; ++i)
	{
		size_t count = ReadOnce(socket, fd);
		read += count;
		if (count < kReadBatch)
		{
			break;
		}
	}
	if (socket.arrival && socket.queue.size() > queuedBefore)
	{
		// Starting an active check again changes nothing.
		uv_check_start(socket.arrivalCheck, OnArrivalCheck);
	}
	return read;
}

void OnReadable(uv_poll_t* poll, int status, int);
void OnRested(uv_timer_t* rest);

// What follows a read that was not behind: the watch when it found
// nothing, else a rest, whose end reads again. The reads' datagrams go to
// the owner now: the rest leaves the loop free to wait, which would hold
// the arrival check back.
void AfterRead(UdpSocket& socket, size_t read)
{
	if (read == 0)
	{
		uv_poll_start(&socket.readable->poll, UV_READABLE, OnReadable);
		return;
	}
	uv_timer_start(socket.rest, OnRested, kRestMs, 0);
	RunArrival(socket);
}

void OnDrain(uv_idle_t* drain)
{
	auto* socket = static_cast<UdpSocket*>(drain->data);
	const size_t read = ReadAvailable(*socket);
	if (read < kFullRead)
	{
		uv_idle_stop(drain);
		AfterRead(*socket, read);
	}
}

void OnRested(uv_timer_t* rest)
{
	auto* socket = static_cast<UdpSocket*>(rest->data);
	const size_t read = ReadAvailable(*socket);
	if (read >= kFullRead)
	{
		// Behind: read every turn until a read leaves the socket empty.
		uv_idle_start(socket->drain, OnDrain);
		return;
	}
	AfterRead(*socket, read);
}

void OnReadable(uv_poll_t* poll, int status, int)
{
	if (status < 0)
	{
		return;
	}
	auto* socket = static_cast<UdpSocket*>(poll->data);
	if (ReadAvailable(*socket) > 0)
	{
		// The arrival check takes them after this poll, with those of the
		// loop's other sockets.
		uv_poll_stop(poll);
		uv_timer_start(socket->rest, OnRested, kRestMs, 0);
	}
}
}

ENetSocket enet_socket_create(ENetSocketType type)
{
	if (type != ENET_SOCKET_TYPE_DATAGRAM)
	{
		FatalErrorAt("gamesrv/src/EnetUv", 133, "Assertion failure: %s\nFile: %s, Line: %d",
		             "type == ENET_SOCKET_TYPE_DATAGRAM", "gamesrv/src/EnetUv", 133);
	}

	auto socket = std::make_shared<UdpSocket>();
	socket->handle = new uv_udp_t{};
	ENetSocket handle = (g_lastHandle += 4);
	g_sockets.emplace(handle, socket);

	auto loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svNetwork");
	uv_udp_init(loop->GetLoop(), socket->handle);
	socket->arrivalCheck = new uv_check_t{};
	uv_check_init(loop->GetLoop(), socket->arrivalCheck);
	socket->arrivalCheck->data = socket.get();
	socket->drain = new uv_idle_t{};
	uv_idle_init(loop->GetLoop(), socket->drain);
	socket->drain->data = socket.get();
	socket->rest = new uv_timer_t{};
	uv_timer_init(loop->GetLoop(), socket->rest);
	socket->rest->data = socket.get();
	return handle;
}

void enet_socket_destroy(ENetSocket handle)
{
	if (handle == g_foundHandle)
	{
		g_foundHandle = 0;
		g_found = nullptr;
	}
	g_sockets.erase(handle);
}

int enet_socket_bind(ENetSocket handle, const ENetAddress* address)
{
	UdpSocket* socket = Find(handle);
	if (!socket)
	{
		return -1;
	}
	socket->ipv4 = address && IsIpv4Mapped(address->host);
	SocketAddress bindAddress = ToSocketAddress(address, socket->ipv4);

	// An IPv4 address gets an IPv4 socket. Any other is dual-stack on every
	// host, whatever bindv6only says: the socket is made here with
	// IPV6_V6ONLY off and handed to libuv.
	int fd = ::socket(socket->ipv4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
	{
		return -errno;
	}
	int off = 0;
	if (!socket->ipv4)
	{
		setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
	}
	int receiveBytes = kSocketReceiveBytes;
	int sendBytes = kSocketSendBytes;
	setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof(receiveBytes));
	setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBytes, sizeof(sendBytes));

	if (int result = uv_udp_open(socket->handle, fd); result != 0)
	{
		::close(fd);
		return result;
	}
	// libuv turns on SO_REUSEADDR when it takes a socket. On a UDP port that
	// lets a second socket bind the port another one holds (even one the
	// kernel picks for port 0), and the two then split its datagrams.
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof(off));
	if (int result = uv_udp_bind(socket->handle, &bindAddress.any, 0); result != 0)
	{
		return result;
	}
	socket->handle->data = socket;

	int on = 1;
	setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof(on));
	auto watch = std::make_unique<ReadWatch>();
	watch->fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
	if (watch->fd < 0)
	{
		return -errno;
	}
	if (int result = uv_poll_init_socket(socket->handle->loop, &watch->poll, watch->fd); result != 0)
	{
		::close(watch->fd);
		return result;
	}
	watch->poll.data = socket;
	socket->readable = watch.release();

	std::vector<SenderSockets> sendSockets;
	if (int result = OpenSendSockets(fd, SendWorkers::SenderCount(), kSocketSendBytes, sendSockets); result != 0)
	{
		return result;
	}
	socket->senders = std::make_unique<SendWorkers>(sendSockets);
	return uv_poll_start(&socket->readable->poll, UV_READABLE, OnReadable);
}

void enet_socket_set_arrival(ENetSocket handle, ENetSocketArrival arrival, void* context)
{
	if (UdpSocket* socket = Find(handle))
	{
		socket->arrival = arrival;
		socket->arrivalContext = context;
	}
}

int enet_socket_get_address(ENetSocket handle, ENetAddress* address)
{
	UdpSocket* socket = Find(handle);
	if (!socket)
	{
		return -1;
	}
	sockaddr_storage name{};
	int length = sizeof(name);
	if (uv_udp_getsockname(socket->handle, reinterpret_cast<sockaddr*>(&name), &length) != 0 ||
	    (name.ss_family != AF_INET6 && name.ss_family != AF_INET))
	{
		return -1;
	}
	FromSocketAddress(MappedSocketAddress(reinterpret_cast<const sockaddr*>(&name)), address);
	return 0;
}

int enet_socket_set_option(ENetSocket, int, int)
{
	return 0;
}

int enet_socket_wait(ENetSocket, uint32_t* condition, uint32_t)
{
	*condition = ENET_SOCKET_WAIT_NONE;
	return 0;
}

int enet_socket_send(ENetSocket handle, const ENetAddress* address, const ENetBuffer* buffers, size_t bufferCount)
{
	UdpSocket* socket = Find(handle);
	if (!socket)
	{
		return -1;
	}

	size_t total = 0;
	for (size_t i = 0; i < bufferCount; ++i)
	{
		total += buffers[i].dataLength;
	}
	if (total > ENET_SOCKET_MAXIMUM_DATAGRAM)
	{
		return -1;
	}

	if (address && socket->ipv4 && !IsIpv4Mapped(address->host))
	{
		// An IPv4 socket reaches no IPv6 host: lost, as any failed send.
		return static_cast<int>(total);
	}
	SocketAddress destination = ToSocketAddress(address, socket->ipv4);
	const sockaddr* to = address ? &destination.any : nullptr;
	const socklen_t toLength = socket->ipv4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
	if (!socket->senders)
	{
		// Never bound: there is nothing to send from.
		return static_cast<int>(total);
	}
	if (socket->corks > 0)
	{
		// A light service's sends go straight to the socket, sparing the copy
		// and the wait for the whole service; only when the senders have
		// nothing left to send, so that nothing overtakes what they hold.
		if (!socket->atOnceLeft)
		{
			socket->atOnceLeft = socket->senders->Idle() ? kServiceSendsAtOnce : 0;
		}
		if (*socket->atOnceLeft == 0)
		{
			socket->senders->Hold(to, toLength, buffers, bufferCount, total);
			return static_cast<int>(total);
		}
		--*socket->atOnceLeft;
	}
	else
	{
		// Straight to the socket once the senders have sent what they were
		// handed (so the order holds) and when it has room: nothing to copy.
		socket->senders->WaitIdle();
	}
	if (uv_buf_t pieces[ENET_HOST_BUFFER_MAXIMUM]; bufferCount <= std::size(pieces))
	{
		for (size_t i = 0; i < bufferCount; ++i)
		{
			pieces[i] = uv_buf_init(static_cast<char*>(buffers[i].data), static_cast<unsigned>(buffers[i].dataLength));
		}
		if (uv_udp_try_send(socket->handle, pieces, static_cast<unsigned>(bufferCount), to) != UV_EAGAIN)
		{
			// A failure loses the datagram, unreported, as UDP may.
			return static_cast<int>(total);
		}
	}
	// No room in the kernel now: a sender waits for it, and what the service
	// sends after it is held behind it.
	socket->atOnceLeft = 0;
	socket->senders->Hold(to, toLength, buffers, bufferCount, total);
	if (socket->corks == 0)
	{
		socket->senders->Flush();
	}
	return static_cast<int>(total);
}

void enet_socket_cork(ENetSocket handle)
{
	UdpSocket* socket = Find(handle);
	if (socket && socket->corks++ == 0)
	{
		socket->atOnceLeft.reset();
	}
}

void enet_socket_uncork(ENetSocket handle)
{
	UdpSocket* socket = Find(handle);
	if (socket && socket->corks > 0 && --socket->corks == 0 && socket->senders)
	{
		socket->senders->Flush();
	}
}

int enet_socket_receive(ENetSocket handle, ENetAddress* address, ENetBuffer* buffers, size_t bufferCount)
{
	UdpSocket* socket = Find(handle);
	if (!socket)
	{
		return -1;
	}
	if (socket->queue.empty())
	{
		return 0;
	}
	if (bufferCount != 1)
	{
		FatalErrorAt("gamesrv/src/EnetUv", 378, "Assertion failure: %s\nFile: %s, Line: %d", "bufferCount == 1",
		             "gamesrv/src/EnetUv", 378);
	}

	while (!socket->queue.empty())
	{
		const Datagram& datagram = socket->queue.front();
		size_t length = datagram.length;
		if (length > buffers[0].dataLength)
		{
			enet_socket_count_oversize();
			socket->Pop();
			continue;
		}
		if (address)
		{
			FromSocketAddress(datagram.sender, address);
		}
		std::memcpy(buffers[0].data, socket->FrontBytes(), length);
		socket->lastArrivedAt = datagram.arrivedAt;
		socket->Pop();
		return static_cast<int>(length);
	}
	return 0;
}

uint32_t enet_socket_received_at(ENetSocket handle)
{
	UdpSocket* socket = Find(handle);
	return socket ? socket->lastArrivedAt : 0;
}

size_t enet_socket_queued(ENetSocket handle)
{
	UdpSocket* socket = Find(handle);
	return socket ? socket->queue.size() : 0;
}

uint64_t enet_socket_dropped_total()
{
	return g_droppedDatagrams.load(std::memory_order_relaxed);
}

uint64_t enet_socket_oversize_total()
{
	return g_oversizeDatagrams.load(std::memory_order_relaxed);
}

void enet_socket_count_oversize()
{
	g_oversizeDatagrams.fetch_add(1, std::memory_order_relaxed);
}

uint32_t enet_time_get()
{
	return static_cast<uint32_t>((uv_hrtime() - g_clockBase) / 1000000);
}

uint32_t enet_random_seed()
{
	return static_cast<uint32_t>(uv_hrtime());
}
}
