// ENet's platform on libuv: see enet/Socket.h.

#include "FixedPool.h"
#include "Internal.h"

#include "Error.h"
#include "UvLoopManager.h"

#include <uv.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

namespace ky::enet
{
namespace
{
// Taken when the library is loaded, before any host exists.
const uint64_t g_clockBase = uv_hrtime();

constexpr size_t kReceiveNodeSize = 65536;
constexpr int kSocketBufferBytes = 4 * 1024 * 1024;

struct SendHolder;

// The process-wide pools of the send and receive paths, as one table of
// sizes: receive buffers, send data, send requests, send holders.
struct SocketPools
{
	FixedPoolWithOverflow receive{kReceiveNodeSize, 512};
	FixedPoolWithOverflow sendData{8192, 16384};
	// libuv's request outgrew 128 bytes; a node holds one whatever its size.
	FixedPoolWithOverflow sendRequests{std::max<size_t>(128, sizeof(uv_udp_send_t)), 32768};
	FixedPoolWithOverflow sendHolders{1024, 32768};
};

// Built with the first socket; never destroyed, since sends may complete
// after every host is gone.
SocketPools* g_pools = nullptr;

struct SendHolder
{
	uv_udp_send_t* request;
	void* data;
};
static_assert(sizeof(SendHolder) <= 1024);

struct Datagram
{
	sockaddr_in6 sender;
	std::unique_ptr<uint8_t[]> bytes;
	size_t length;
};

struct UdpSocket
{
	// Allocated with the socket; freed by its close callback.
	uv_udp_t* handle = nullptr;
	// svNetwork only.
	std::deque<Datagram> queue;

	~UdpSocket()
	{
		uv_close(reinterpret_cast<uv_handle_t*>(handle),
		         [](uv_handle_t* closed) { delete reinterpret_cast<uv_udp_t*>(closed); });
	}
};

// svNetwork only: changed by create and destroy, which run where hosts are
// made and destroyed.
std::unordered_map<ENetSocket, std::shared_ptr<UdpSocket>> g_sockets;
ENetSocket g_lastHandle = 0;

std::atomic<uint64_t> g_droppedDatagrams{0};
std::atomic<uint64_t> g_oversizeDatagrams{0};

UdpSocket* Find(ENetSocket handle)
{
	auto it = g_sockets.find(handle);
	return it == g_sockets.end() ? nullptr : it->second.get();
}

sockaddr_in6 ToSocketAddress(const ENetAddress* address)
{
	sockaddr_in6 result{};
	result.sin6_family = AF_INET6;
	if (address)
	{
		std::memcpy(&result.sin6_addr, address->host, 16);
		result.sin6_port = htons(address->port);
		result.sin6_scope_id = address->scopeId;
	}
	return result;
}

void FromSocketAddress(const sockaddr_in6& from, ENetAddress* address)
{
	std::memcpy(address->host, &from.sin6_addr, 16);
	address->port = ntohs(from.sin6_port);
	address->scopeId = static_cast<uint16_t>(from.sin6_scope_id);
}

void AllocateReceiveBuffer(uv_handle_t*, size_t suggested, uv_buf_t* buffer)
{
	void* memory = suggested > kReceiveNodeSize ? ::operator new(suggested) : g_pools->receive.Allocate();
	*buffer = uv_buf_init(static_cast<char*>(memory), static_cast<unsigned>(suggested));
}

void ReleaseReceiveBuffer(const uv_buf_t* buffer)
{
	if (!buffer->base)
	{
		return;
	}
	if (buffer->len > kReceiveNodeSize)
	{
		::operator delete(buffer->base);
	}
	else
	{
		g_pools->receive.Release(buffer->base);
	}
}

void OnReceive(uv_udp_t* handle, ssize_t length, const uv_buf_t* buffer, const sockaddr* sender, unsigned flags)
{
	if (length > 0 && sender && sender->sa_family == AF_INET6)
	{
		auto* socket = static_cast<UdpSocket*>(handle->data);
		if ((flags & UV_UDP_PARTIAL) || static_cast<size_t>(length) > ENET_SOCKET_MAXIMUM_DATAGRAM)
		{
			enet_socket_count_oversize();
		}
		else if (socket->queue.size() >= ENET_SOCKET_RECEIVE_QUEUE_LIMIT)
		{
			g_droppedDatagrams.fetch_add(1, std::memory_order_relaxed);
		}
		else
		{
			Datagram datagram{*reinterpret_cast<const sockaddr_in6*>(sender),
			                  std::make_unique_for_overwrite<uint8_t[]>(length), static_cast<size_t>(length)};
			std::memcpy(datagram.bytes.get(), buffer->base, datagram.length);
			socket->queue.push_back(std::move(datagram));
		}
	}
	ReleaseReceiveBuffer(buffer);
}

void OnSendComplete(uv_udp_send_t* request, int)
{
	auto* holder = static_cast<SendHolder*>(request->data);
	g_pools->sendData.Release(holder->data);
	g_pools->sendRequests.Release(holder->request);
	holder->~SendHolder();
	g_pools->sendHolders.Release(holder);
}
}

ENetSocket enet_socket_create(ENetSocketType type)
{
	if (!g_pools)
	{
		g_pools = new SocketPools();
	}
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
	return handle;
}

void enet_socket_destroy(ENetSocket handle)
{
	g_sockets.erase(handle);
}

int enet_socket_bind(ENetSocket handle, const ENetAddress* address)
{
	sockaddr_in6 bindAddress = ToSocketAddress(address);
	UdpSocket* socket = Find(handle);
	if (!socket)
	{
		return -1;
	}

	// Dual-stack on every host, whatever bindv6only says: the socket is made
	// here with IPV6_V6ONLY off and handed to libuv.
	int fd = ::socket(AF_INET6, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
	{
		return -errno;
	}
	int off = 0;
	setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof(off));
	// Bursts from many peers land between two services.
	int bufferBytes = kSocketBufferBytes;
	setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof(bufferBytes));
	setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof(bufferBytes));

	if (int result = uv_udp_open(socket->handle, fd); result != 0)
	{
		::close(fd);
		return result;
	}
	// libuv turns on SO_REUSEADDR when it takes a socket. On a UDP port that
	// lets a second socket bind the port another one holds (even one the
	// kernel picks for port 0), and the two then split its datagrams.
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &off, sizeof(off));
	if (int result = uv_udp_bind(socket->handle, reinterpret_cast<const sockaddr*>(&bindAddress), 0); result != 0)
	{
		return result;
	}
	socket->handle->data = socket;
	return uv_udp_recv_start(socket->handle, AllocateReceiveBuffer, OnReceive);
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
	    name.ss_family != AF_INET6)
	{
		return -1;
	}
	FromSocketAddress(reinterpret_cast<const sockaddr_in6&>(name), address);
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
	sockaddr_in6 destination = ToSocketAddress(address);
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

	auto* data = static_cast<uint8_t*>(g_pools->sendData.Allocate());
	size_t offset = 0;
	for (size_t i = 0; i < bufferCount; ++i)
	{
		// An empty piece may carry no data pointer at all.
		if (buffers[i].dataLength != 0)
		{
			std::memcpy(data + offset, buffers[i].data, buffers[i].dataLength);
			offset += buffers[i].dataLength;
		}
	}

	auto* request = new (g_pools->sendRequests.Allocate()) uv_udp_send_t{};
	auto* holder = new (g_pools->sendHolders.Allocate()) SendHolder{request, data};
	request->data = holder;

	uv_buf_t buffer = uv_buf_init(reinterpret_cast<char*>(data), static_cast<unsigned>(total));
	uv_udp_send(request, socket->handle, &buffer, 1, address ? reinterpret_cast<const sockaddr*>(&destination) : nullptr,
	            OnSendComplete);
	return static_cast<int>(total);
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
		Datagram datagram = std::move(socket->queue.front());
		socket->queue.pop_front();
		if (datagram.length > buffers[0].dataLength)
		{
			enet_socket_count_oversize();
			continue;
		}
		if (address)
		{
			FromSocketAddress(datagram.sender, address);
		}
		std::memcpy(buffers[0].data, datagram.bytes.get(), datagram.length);
		return static_cast<int>(datagram.length);
	}
	return 0;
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
