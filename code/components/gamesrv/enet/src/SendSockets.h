#pragma once

// The sockets a bound socket's senders send from: each sender gets a socket
// of its own, bound to the same address and port, so that datagrams leave
// from the address their peers know while the kernel's per-socket state
// (the send buffer's accounting, the socket's counters) is no longer one
// cache line that every sender's processor fights over for every datagram.
//
// The sockets share the port through SO_REUSEPORT, and a program attached to
// the group hands every arriving datagram to the bound socket, which alone
// is read: the senders' sockets never receive. The bound socket itself is
// bound before the port is shared, so a bind of the port by another socket
// is refused as it was before (ours never ask to share it first); the bound
// socket stops sharing once the senders' sockets are in, which also keeps a
// socket that asks the kernel for any free port from being given this one.
// Only a socket of the same user that asks to share this very port may
// still join the group, and it is given nothing.
//
// Each sender has two: one for any datagram, which the kernel fragments
// when its path is narrower, and one for short datagrams only, which it
// never lets be fragmented. Those already carry the don't-fragment bit;
// what changes is that the kernel no longer draws each one an IP
// identification from a counter it shares per destination host (an atomic
// on one cache line that every sender's processor takes for every copy of
// a relay to the listeners of one host), and sets none, as a datagram that
// cannot be fragmented needs none.

#include <cstddef>
#include <vector>

namespace ky::enet
{
// The longest datagram the short socket takes: its IPv4 and UDP headers
// included, it fits the narrowest path MTU the kernel takes from a report
// (552 bytes, net.ipv4.route.min_pmtu), so no path is too narrow for it.
inline constexpr size_t kUnfragmentedDatagramBytes = 512;

struct SenderSockets
{
	// Any datagram.
	int any;
	// Datagrams of at most kUnfragmentedDatagramBytes.
	int unfragmented;
};

// `bound`: a UDP socket bound without SO_REUSEPORT. 0, with `count`
// senders' sockets bound beside it in `sockets` (non-blocking,
// close-on-exec, each with `sendBufferBytes` of send buffer), or a negative
// errno with none left open and the port `bound`'s alone.
int OpenSendSockets(int bound, size_t count, int sendBufferBytes, std::vector<SenderSockets>& sockets);
}
