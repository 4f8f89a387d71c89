#pragma once

// How many TCP segments that carried data a socket has received, read from
// the kernel's connection statistics: the kernel's own header for them
// cannot be included beside the C library's TCP header, so it lives in a
// file of its own.

namespace testnet
{
// -1 when the kernel does not report it.
long DataSegmentsReceived(int fd);
}
