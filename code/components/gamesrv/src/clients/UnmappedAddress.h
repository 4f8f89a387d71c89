#pragma once

// The game channel's sockets are dual-stack: an IPv4 peer arrives in
// IPv4-mapped form (::ffff:a.b.c.d). Whatever faces an operator or a rule
// written for IPv4 (the trusted proxies, `status`, a player's endpoint)
// sees such a peer as the IPv4 address it is.

#include "KyExport.h"
#include "PeerAddress.h"

namespace ky
{
// The IPv4 address and port of an IPv4-mapped address; any other address
// as it is.
KY_EXPORT net::PeerAddress Unmapped(const net::PeerAddress& address);
}
