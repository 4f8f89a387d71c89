#pragma once

// Where a server and its dump server meet: an abstract Unix socket (the
// leading NUL keeps it off the file system) named after the process that
// started the server. Servers started by one process share a dump server —
// a second one joins the dump server its sibling started — while a server
// started elsewhere (another checkout's build, another test run) never hands
// its crashes to a dump server that knows another protocol or ends with a
// stranger.

#include <optional>

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

namespace crash
{
struct DumpSocketAddress
{
	sockaddr_un address;
	socklen_t length;
};

// The dump socket for the server process serverPid; empty when its parent
// cannot be read (the process is gone).
std::optional<DumpSocketAddress> DumpSocketFor(pid_t serverPid);
}
