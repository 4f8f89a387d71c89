// The client side of crash capture. Registration happens once at start-up;
// the filter runs on the crashing thread, inside a signal handler, and only
// talks to the dump server over the already connected socket.

#include "CrashCapture.h"

#include "CrashProtocol.h"
#include "DumpSocket.h"
#include "DumpServer.h"

#include "Utils.h"
#include "console/ConsoleRelease.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace crash
{
namespace
{
// Written once during start-up, read by the crash filter.
int g_dumpSocket = -1;

bool DebuggerAttached()
{
	std::ifstream status("/proc/self/status");
	std::string line;
	while (std::getline(status, line))
	{
		if (line.starts_with("TracerPid:"))
		{
			return std::atoi(line.c_str() + 10) != 0;
		}
	}
	return false;
}

const char* FindArgument(int argc, char** argv, const char* prefix)
{
	for (int i = 1; i < argc; ++i)
	{
		if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
		{
			return argv[i] + std::strlen(prefix);
		}
	}
	return nullptr;
}

int ConnectToDumpServer()
{
	auto dumpSocket = DumpSocketFor(getpid());
	int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
	if (!dumpSocket || fd < 0 ||
	    connect(fd, reinterpret_cast<const sockaddr*>(&dumpSocket->address), dumpSocket->length) != 0)
	{
		if (fd >= 0)
		{
			close(fd);
		}
		return -1;
	}

	// Only a dump server of our own user is trusted with our memory; it is
	// then allowed to attach to us.
	ucred peer{};
	socklen_t peerLength = sizeof(peer);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) != 0 || peer.uid != getuid())
	{
		close(fd);
		return -1;
	}
	prctl(PR_SET_PTRACER, static_cast<unsigned long>(peer.pid), 0, 0, 0);
	return fd;
}

bool StartDumpServer()
{
	int ready[2];
	if (pipe2(ready, 0) != 0)
	{
		return false;
	}
	fcntl(ready[0], F_SETFD, FD_CLOEXEC);

	char path[4096];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
	{
		close(ready[0]);
		close(ready[1]);
		return false;
	}
	path[length] = '\0';
	std::string serverArgument = "-dumpserver:" + std::to_string(ready[1]);
	std::string parentArgument = "-parentpid:" + std::to_string(getpid());

	pid_t child = fork();
	if (child == 0)
	{
		char* arguments[] = {path, serverArgument.data(), parentArgument.data(), nullptr};
		execv(path, arguments);
		_exit(127);
	}
	close(ready[1]);
	if (child < 0)
	{
		close(ready[0]);
		return false;
	}

	pollfd entry{ready[0], POLLIN, 0};
	poll(&entry, 1, 7500);
	close(ready[0]);
	return true;
}

void FillInterruptedContext(const CrashInfo& info, InterruptedContext& out)
{
	if (!info.context)
	{
		return;
	}
	const mcontext_t& machine = info.context->uc_mcontext;
	out.present = 1;
	std::memcpy(out.registers, machine.gregs, sizeof(out.registers));
	if (machine.fpregs)
	{
		static_assert(sizeof(*machine.fpregs) == sizeof(out.floatingPoint));
		std::memcpy(out.floatingPoint, machine.fpregs, sizeof(out.floatingPoint));
	}
	// Only a signal the kernel raised for a fault has an address; one sent by
	// another process is taken as happening where the thread stood.
	bool fault = info.info && info.info->si_code > 0;
	out.faultAddress = fault ? reinterpret_cast<uint64_t>(info.info->si_addr) : out.registers[REG_RIP];
}

bool SendAll(int fd, const void* data, size_t size)
{
	return send(fd, data, size, MSG_NOSIGNAL) == static_cast<ssize_t>(size);
}

// The dump server stops and resumes this thread while it works, which can
// interrupt the wait; keep waiting until the deadline.
bool AwaitReply(int fd, Reply expected, int timeoutMs)
{
	timespec start{};
	clock_gettime(CLOCK_MONOTONIC, &start);
	for (;;)
	{
		timespec now{};
		clock_gettime(CLOCK_MONOTONIC, &now);
		long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
		if (elapsed >= timeoutMs)
		{
			return false;
		}
		pollfd entry{fd, POLLIN, 0};
		int ready = poll(&entry, 1, static_cast<int>(timeoutMs - elapsed));
		if (ready < 0 && errno == EINTR)
		{
			continue;
		}
		uint8_t reply = 0;
		return ready == 1 && recv(fd, &reply, 1, 0) == 1 && reply == expected;
	}
}
}

bool SetupCrashCapture(int argc, char** argv)
{
	if (DebuggerAttached())
	{
		return false;
	}

	if (const char* server = FindArgument(argc, argv, "-dumpserver:"))
	{
		const char* parent = FindArgument(argc, argv, "-parentpid:");
		RunDumpServer(std::atoi(server), parent ? static_cast<pid_t>(std::atoi(parent)) : getppid());
		return true;
	}

	g_dumpSocket = ConnectToDumpServer();
	if (g_dumpSocket < 0 && StartDumpServer())
	{
		g_dumpSocket = ConnectToDumpServer();
	}
	if (g_dumpSocket < 0)
	{
		std::printf("Could not register with breakpad server.\n");
	}
	else
	{
		// Until the settings say otherwise, the dumps go to the folder the
		// server runs in: the executable's may be read-only, and is shared
		// by every server of an installation.
		std::error_code error;
		std::string folder = (std::filesystem::current_path(error) / "crashes").string();
		SendDumpPolicy(folder.c_str(), kDefaultMaxFullDumps, kDefaultMaxDumpMegabytes * 1024 * 1024);
	}
	return false;
}

void SendDumpPolicy(const char* folder, uint32_t maxFullDumps, uint64_t maxTotalBytes)
{
	DumpPolicy policy{};
	policy.magic = kPolicyMagic;
	policy.maxFullDumps = maxFullDumps;
	policy.maxTotalBytes = maxTotalBytes;
	// A folder too long for the message keeps the one the server has.
	if (g_dumpSocket < 0 || std::strlen(folder) >= sizeof(policy.folder))
	{
		return;
	}
	std::memcpy(policy.folder, folder, std::strlen(folder) + 1);
	SendAll(g_dumpSocket, &policy, sizeof(policy));
}

bool RequestLiveDump()
{
	// One live dump at a time: each waits for its own reply on the socket.
	static std::mutex liveDumpMutex;
	std::lock_guard lock(liveDumpMutex);
	if (g_dumpSocket < 0)
	{
		return false;
	}
	CrashRequest request{};
	request.magic = kLiveDumpMagic;
	request.threadId = gettid();
	return SendAll(g_dumpSocket, &request, sizeof(request)) && AwaitReply(g_dumpSocket, kLiveDumpDone, 120000);
}

void CrashExceptionFilter(const CrashInfo& info)
{
	if (g_dumpSocket < 0)
	{
		return;
	}

	CrashRequest request{};
	request.magic = kRequestMagic;
	request.threadId = gettid();
	if (info.info)
	{
		request.signal = *info.info;
	}
	else
	{
		request.signal.si_signo = info.signal;
	}
	FillInterruptedContext(info, request.context);

	// A full dump of a large process takes a while; past these limits the
	// dump server is taken for gone and the default handling goes on.
	if (!SendAll(g_dumpSocket, &request, sizeof(request)) || !AwaitReply(g_dumpSocket, kRunHook, 300000))
	{
		return;
	}
	static char text[] = "Server crashed.";
	CoreOnProcessAbnormalTermination(text);
	uint8_t done = kHookDone;
	SendAll(g_dumpSocket, &done, 1);
	if (AwaitReply(g_dumpSocket, kTerminate, 300000))
	{
		CoreReleaseConsole();
		_exit(kCrashedExitCode);
	}
}
}
