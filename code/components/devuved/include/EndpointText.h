#pragma once

// The port of an endpoint as an operator writes it in `endpoint_add_tcp`
// and `endpoint_add_udp`. PeerAddress::FromString reads a port as leading
// digits, the rest ignored, as its other callers expect; an endpoint line
// is held to more, since "127.0.0.1:3121O" would listen on 3121 and
// "0.0.0.0:notaport" on a port the system picks, in silence.

#include "KyExport.h"

#include <string_view>

namespace net
{
// True when the text has no port (the default one is taken) or a port of 1
// to 65535 in decimal digits and nothing else. The port is what follows the
// last colon, unless a closing bracket comes after it (an IPv6 host).
KY_EXPORT bool HasUsablePort(std::string_view text);
}
