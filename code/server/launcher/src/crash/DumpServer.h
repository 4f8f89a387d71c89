#pragma once

#include <sys/types.h>

namespace crash
{
// Serves dump requests on the dump socket until the parent process ends.
// Writes one byte to readyFd once clients can register (or closes it when
// another dump server already listens).
void RunDumpServer(int readyFd, pid_t parentPid);
}
