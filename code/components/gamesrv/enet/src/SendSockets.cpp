#include "SendSockets.h"

#include <linux/filter.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iterator>

namespace ky::enet
{
namespace
{
// The group's socket that takes every datagram: the first in it, the bound
// socket, whose group the first sender's bind starts.
constexpr uint32_t kReaderIndex = 0;

int SetFlag(int fd, int level, int option, int value)
{
	return setsockopt(fd, level, option, &value, sizeof(value)) == 0 ? 0 : -errno;
}

int SteerArrivalsToReader(int bound)
{
	sock_filter program[] = {{BPF_RET | BPF_K, 0, 0, kReaderIndex}};
	sock_fprog attached{static_cast<unsigned short>(std::size(program)), program};
	return setsockopt(bound, SOL_SOCKET, SO_ATTACH_REUSEPORT_CBPF, &attached, sizeof(attached)) == 0 ? 0 : -errno;
}

// A socket bound beside `bound` at `name`; its descriptor, or a negative
// errno. An unfragmented one sends IPv4 datagrams with the don't-fragment
// bit whatever the path (an IPv6 socket's IPv4-mapped ones too).
int OpenBeside(const sockaddr_storage& name, socklen_t nameLength, bool v6Only, int sendBufferBytes,
               bool unfragmented)
{
	int fd = ::socket(name.ss_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
	if (fd < 0)
	{
		return -errno;
	}
	int result = 0;
	if (name.ss_family == AF_INET6)
	{
		result = SetFlag(fd, IPPROTO_IPV6, IPV6_V6ONLY, v6Only ? 1 : 0);
	}
	if (result == 0)
	{
		result = SetFlag(fd, SOL_SOCKET, SO_SNDBUF, sendBufferBytes);
	}
	if (result == 0 && unfragmented && !v6Only)
	{
		result = SetFlag(fd, IPPROTO_IP, IP_MTU_DISCOVER, IP_PMTUDISC_DO);
	}
	if (result == 0)
	{
		result = SetFlag(fd, SOL_SOCKET, SO_REUSEPORT, 1);
	}
	if (result == 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&name), nameLength) != 0)
	{
		result = -errno;
	}
	if (result != 0)
	{
		::close(fd);
		return result;
	}
	return fd;
}
}

int OpenSendSockets(int bound, size_t count, int sendBufferBytes, std::vector<SenderSockets>& sockets)
{
	sockaddr_storage name{};
	socklen_t nameLength = sizeof(name);
	if (getsockname(bound, reinterpret_cast<sockaddr*>(&name), &nameLength) != 0)
	{
		return -errno;
	}
	int v6Only = 0;
	socklen_t flagLength = sizeof(v6Only);
	if (name.ss_family == AF_INET6 && getsockopt(bound, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, &flagLength) != 0)
	{
		return -errno;
	}

	int result = SetFlag(bound, SOL_SOCKET, SO_REUSEPORT, 1);
	std::vector<int> opened;
	for (size_t i = 0; i < 2 * count && result == 0; ++i)
	{
		int fd = OpenBeside(name, nameLength, v6Only != 0, sendBufferBytes, i % 2 == 1);
		if (fd < 0)
		{
			result = fd;
			break;
		}
		opened.push_back(fd);
		// The group exists from the first sender's bind on; until the
		// program is in, the kernel would spread arrivals over the group.
		if (i == 0)
		{
			result = SteerArrivalsToReader(bound);
		}
	}
	if (int closed = SetFlag(bound, SOL_SOCKET, SO_REUSEPORT, 0); result == 0)
	{
		result = closed;
	}
	if (result != 0)
	{
		for (int fd : opened)
		{
			::close(fd);
		}
		return result;
	}
	for (size_t i = 0; i < opened.size(); i += 2)
	{
		sockets.push_back(SenderSockets{opened[i], opened[i + 1]});
	}
	return 0;
}
}
