#pragma once

// Whether a peer is a trusted proxy or part of the local site: its address
// lies in one of the networks of `sv_proxyIPRanges`, one process-wide list.
// By default that is loopback only (127.0.0.0/8 and ::1/128); operators who
// run the server behind proxies on private networks add those ranges
// themselves, since trusting every private address would let any host on
// the network claim any address through a proxy header.

#include "KyExport.h"
#include "PeerAddress.h"

#include <string_view>

namespace ky
{
// Any thread.
KY_EXPORT bool IsProxyAddress(const net::PeerAddress& address);

// A bare IP address (no port, no brackets); anything else is false.
KY_EXPORT bool IsProxyAddress(std::string_view address);
}
