// The out-of-process crash-dump server: a copy of the executable started
// with -dumpserver. One thread does everything: it accepts clients on the
// dump socket, handles one crash at a time and ends when its parent does.

#include "DumpServer.h"

#include "CrashProtocol.h"
#include "CrashUpload.h"
#include "DumpSocket.h"
#include "MinidumpWriter.h"

#include "Utils.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

namespace crash
{
namespace
{
const char* kRule = "=================================================================\n";

// One write where the output takes it whole, as a pipe does up to a page.
void WriteWhole(int fd, std::string_view text)
{
	while (!text.empty())
	{
		ssize_t wrote = write(fd, text.data(), text.size());
		if (wrote < 0 && errno == EINTR)
		{
			continue;
		}
		if (wrote <= 0)
		{
			return;
		}
		text.remove_prefix(static_cast<size_t>(wrote));
	}
}

bool WaitReadable(int fd, int timeoutMs)
{
	pollfd entry{fd, POLLIN, 0};
	return poll(&entry, 1, timeoutMs) == 1 && (entry.revents & POLLIN);
}

bool ReceiveReply(int fd, Reply expected, int timeoutMs)
{
	uint8_t reply = 0;
	return WaitReadable(fd, timeoutMs) && recv(fd, &reply, 1, 0) == 1 && reply == expected;
}

void SendReply(int fd, Reply reply)
{
	uint8_t byte = reply;
	send(fd, &byte, 1, MSG_NOSIGNAL);
}

std::string DumpPath(pid_t pid, const char* suffix)
{
	char stamp[32];
	std::time_t now = std::time(nullptr);
	std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", std::localtime(&now));
	return GetExecutableDirectory() + "crashes/" + stamp + "-" + std::to_string(pid) + suffix + ".dmp";
}

void HandleCrash(int client, pid_t pid, const CrashRequest& request)
{
	DumpTarget target{pid, request.threadId, request.signal, request.context};
	std::string dumpPath = DumpPath(pid, "");
	std::string fullPath = DumpPath(pid, "-full");
	// The requested dump type always includes full memory.
	auto written = WriteMinidump(target, dumpPath, false);
	if (written)
	{
		written = WriteMinidump(target, fullPath, true);
	}
	// Without a dump the crash is handled all the same: the components get
	// their last word and the process ends now, not when the client gives
	// up waiting.

	// The crashing thread runs the abnormal-termination hook itself: there
	// is no way to start a thread inside another process here.
	SendReply(client, kRunHook);
	ReceiveReply(client, kHookDone, 15000);

	// Freeze the process while the report is made.
	kill(pid, SIGSTOP);

	// The report goes out in one write: a line the frozen process's threads
	// had already begun writing to the same output can then fall only
	// before or after it, never inside.
	bool colors = std::getenv("NO_COLOR") == nullptr || *std::getenv("NO_COLOR") == '\0';
	std::string report = std::string("\n\n") + kRule + (colors ? "\33[31m" : "") + "QuovanServer crashed." +
	                     (colors ? "\33[0m" : "") + "\n";
	if (!written)
	{
		report += "No dump could be written: " + written.error() + ".\n";
	}
	else
	{
		report += "A dump can be found at " + dumpPath + ".\n";
		report += "In addition to this, a full dump file has been generated at " + fullPath + ".\n\n";

		const char* uploadUrl = std::getenv("QUOVAN_CRASH_UPLOAD_URL");
		auto uploaded = (uploadUrl && *uploadUrl)
		                    ? UploadDump(uploadUrl, dumpPath, DumpKind::Crash)
		                    : std::expected<std::string, std::string>(std::unexpected("no upload address"));
		if (uploaded)
		{
			report += "Crash report ID: " + *uploaded + "\n";
		}
		else
		{
			report += "Failed to automatically report the crash. Please submit the crash dump to the project developers.\n";
		}
	}
	report += kRule;
	std::fflush(stdout);
	WriteWhole(STDOUT_FILENO, report);

	SendReply(client, kTerminate);
	kill(pid, SIGCONT);
	// The client ends itself with the crash exit code; make sure it does.
	if (!WaitReadable(client, 5000))
	{
		kill(pid, SIGKILL);
	}
}

// A hung loop's dump: the process keeps running, so it is only stopped for
// the write.
void HandleLiveDump(int client, pid_t pid, const CrashRequest& request)
{
	DumpTarget target{pid, request.threadId, {}, {}};
	std::string path = GetExecutableDirectory() + "crashes/livedump-" + std::to_string(std::time(nullptr)) + ".dmp";
	// Written under another name first, so a dump by its final name is whole.
	std::string partial = path + ".part";
	auto written = WriteMinidump(target, partial, false);
	if (written && std::rename(partial.c_str(), path.c_str()) != 0)
	{
		written = std::unexpected("could not rename " + partial + ": " + std::strerror(errno));
	}
	if (!written)
	{
		std::remove(partial.c_str());
		// The hang report itself does not depend on the dump, but the
		// operator looking for one must learn why there is none.
		std::printf("Could not write a live dump to %s: %s.\n", path.c_str(), written.error().c_str());
		std::fflush(stdout);
	}
	else
	{
		const char* uploadUrl = std::getenv("QUOVAN_CRASH_UPLOAD_URL");
		if (uploadUrl && *uploadUrl)
		{
			if (auto uploaded = UploadDump(uploadUrl, path, DumpKind::LiveHang))
			{
				std::printf("Uploaded a live hang dump to the Quovan crash reporting service. The report ID is %s.\n",
				            uploaded->c_str());
				std::fflush(stdout);
			}
		}
	}
	SendReply(client, kLiveDumpDone);
}

struct Client
{
	int fd;
	pid_t pid;
};
}

void RunDumpServer(int readyFd, pid_t parentPid)
{
	SetThreadName(-1, "DumpServer");
	int parent = static_cast<int>(syscall(SYS_pidfd_open, parentPid, 0));
	if (parent < 0)
	{
		close(readyFd);
		return;
	}

	// The parent's socket, which its registration looks for.
	auto dumpSocket = DumpSocketFor(parentPid);
	int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
	if (!dumpSocket || listener < 0 ||
	    bind(listener, reinterpret_cast<const sockaddr*>(&dumpSocket->address), dumpSocket->length) != 0 ||
	    listen(listener, 16) != 0)
	{
		// Another dump server already listens: the parent registers with it.
		if (listener >= 0)
		{
			close(listener);
		}
		close(parent);
		close(readyFd);
		return;
	}

	char ready = 1;
	[[maybe_unused]] ssize_t written = write(readyFd, &ready, 1);
	close(readyFd);

	std::vector<Client> clients;
	for (;;)
	{
		std::vector<pollfd> entries{{parent, POLLIN, 0}, {listener, POLLIN, 0}};
		for (const auto& client : clients)
		{
			entries.push_back({client.fd, POLLIN, 0});
		}
		if (poll(entries.data(), entries.size(), -1) < 0)
		{
			if (errno == EINTR)
			{
				continue;
			}
			break;
		}
		if (entries[0].revents)
		{
			break; // the parent ended
		}
		if (entries[1].revents & POLLIN)
		{
			int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
			ucred peer{};
			socklen_t peerLength = sizeof(peer);
			if (fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &peerLength) == 0 && peer.uid == getuid())
			{
				clients.push_back({fd, peer.pid});
			}
			else if (fd >= 0)
			{
				close(fd); // only processes of our own user may ask for dumps
			}
		}
		for (size_t i = 2; i < entries.size(); ++i)
		{
			if (!entries[i].revents)
			{
				continue;
			}
			auto& client = clients[i - 2];
			CrashRequest request{};
			ssize_t got = recv(client.fd, &request, sizeof(request), 0);
			bool liveDump = got == sizeof(request) && request.magic == kLiveDumpMagic;
			if (liveDump)
			{
				HandleLiveDump(client.fd, client.pid, request);
			}
			if (got == sizeof(request) && request.magic == kRequestMagic)
			{
				HandleCrash(client.fd, client.pid, request);
			}
			// A live dump keeps the client registered for a later crash.
			if (got <= 0 || (got == sizeof(request) && !liveDump))
			{
				close(client.fd);
				client.fd = -1;
			}
		}
		std::erase_if(clients, [](const Client& client) { return client.fd < 0; });
	}
	close(listener);
}
}
