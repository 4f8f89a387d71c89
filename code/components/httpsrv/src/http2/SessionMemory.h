#pragma once

// The memory nghttp2 sessions are made with. A session makes and drops
// several small blocks for every request (the stream, an outbound item for
// each frame it sends, the copied fields of the response head, buffers for
// the fields it receives): for a connection at its limit of concurrent
// streams, a hundred of each in one read and freed again in the send that
// answers them, far more than the allocator's own per-thread cache keeps,
// so most came from its shared bins. Each thread keeps freed blocks of a
// few sizes and hands them out again; larger blocks go to the allocator as
// they are. A block freed on another thread than the one that made it
// joins that thread's blocks (a session may be deleted by the last
// response that held it, on any thread).

#include <nghttp2/nghttp2.h>

namespace net::http2
{
nghttp2_mem* SessionMemory();
}
