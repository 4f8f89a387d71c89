#pragma once

// The first-bytes tests that sort a new connection on a listen port: an
// HTTP/1.x request line, or a TLS ClientHello record. Both see every byte
// received so far and answer match, no match, or need more data.

#include "MultiplexTcpServer.h"

#include <cstdint>
#include <vector>

namespace ky
{
// A request line ending in an 8-byte version that starts with "HTTP/"
// matches. Until the line ends, the start must look like an upper-case method
// ("A"-"Z" and "-", a space within 64 bytes) and the line must end within
// 4096 bytes; 10 bytes or fewer are never enough to decide.
net::MultiplexPatternMatchResult MatchHttpRequestLine(const std::vector<uint8_t>& bytes);

// A handshake record (0x16) whose first message is a ClientHello (0x01).
net::MultiplexPatternMatchResult MatchTlsClientHello(const std::vector<uint8_t>& bytes);
}
