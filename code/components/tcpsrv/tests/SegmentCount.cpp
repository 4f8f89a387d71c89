#include "SegmentCount.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>

namespace testnet
{
long DataSegmentsReceived(int fd)
{
	tcp_info info{};
	socklen_t length = sizeof(info);
	if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
	    length < offsetof(tcp_info, tcpi_data_segs_in) + sizeof(info.tcpi_data_segs_in))
	{
		return -1;
	}
	return static_cast<long>(info.tcpi_data_segs_in);
}
}
