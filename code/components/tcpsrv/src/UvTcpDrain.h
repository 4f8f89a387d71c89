#pragma once

// The end of a socket the server closes while its peer may still be sending:
// a request refused part-way through its head or body, requests pipelined
// behind the answer that closes, a peer cut off by a time-out. Closing a
// socket with bytes unread, or receiving bytes after the close, makes the
// kernel answer with a reset, and a reset makes the peer's kernel drop what
// it received and has not handed to the peer yet: often the very answer that
// says why the connection ends.
//
// So the socket is shut down for writing once its output has left (the peer
// sees the end of the answer), what the peer still sends is read and
// dropped, and the socket is closed at the peer's own end or at the first
// bound: kDrainBytes dropped, kDrainQuietMs without a byte, or kDrainTimeMs
// after the output left. Output the peer does not take is given
// kLingerTimeoutMs to leave. Nothing read is kept: a draining socket costs
// its handles and no memory, and a peer that keeps sending is cut off at the
// bound (with a reset, the most its bytes can earn it then).
//
// Runs on the socket's loop thread; the socket's own listeners own the drain
// until the socket has closed.

#include "uvw/Handles.h"

#include <cstdint>
#include <memory>

namespace net
{
// A client that sends its whole request before it reads (a script's
// blocking upload) reads its answer only if the rest of its body is taken:
// up to this much is, which a loopback or LAN peer sends well within the
// time bound. Dropping it costs a read per 64 KiB and no memory.
inline constexpr uint64_t kDrainBytes = 64 * 1024 * 1024;
// A client that reads while it sends stops once it has the answer; it needs
// only the time to be scheduled and read, a second on a loaded machine; a
// slow or hostile peer holds the socket less long than an idle connection
// may stay by default (five seconds).
inline constexpr uint64_t kDrainTimeMs = 2000;
// A peer that has stopped sending but does not close is not waited for.
inline constexpr uint64_t kDrainQuietMs = 1000;
// How long output still queued at the close waits for the peer to take it.
inline constexpr uint64_t kLingerTimeoutMs = 30000;

// Closes the socket of a closed stream, its listeners cleared, at once when
// there is nothing to wait for: the peer has ended its side (or the socket
// failed) and no output is queued. False when it must be drained.
bool CloseIfNothingToDrain(const std::shared_ptr<uvw::TcpHandle>& socket, bool peerMaySend);

// Takes such a socket that CloseIfNothingToDrain left open. When the peer
// has ended its side, nothing is read: the socket only closes once its
// output has left.
void DrainAndClose(const std::shared_ptr<uvw::TcpHandle>& socket, bool peerMaySend);
}
