// The out-of-process crash-dump server: a copy of the executable started
// with -dumpserver. One thread does everything: it accepts clients on the
// dump socket, handles one crash at a time and ends when its parent does.

#include "DumpServer.h"

#include "CrashProtocol.h"
#include "CrashUpload.h"
#include "DumpFolder.h"
#include "DumpSocket.h"
#include "MinidumpWriter.h"

#include "CrashHandling.h"
#include "Utils.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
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

struct Client
{
	int fd;
	pid_t pid;
	// Until the client sends its own.
	DumpPolicy policy;
};

// A full dump smaller than this says too little to be worth its room.
constexpr uint64_t kLeastFullDumpBytes = 16 * 1024 * 1024;

std::string DumpName(pid_t pid, const char* suffix)
{
	char stamp[32];
	std::time_t now = std::time(nullptr);
	std::strftime(stamp, sizeof(stamp), "%Y-%m-%d_%H-%M-%S", std::localtime(&now));
	return std::string(stamp) + "-" + std::to_string(pid) + suffix + ".dmp";
}

std::string Megabytes(uint64_t bytes)
{
	return std::to_string(bytes / (1024 * 1024)) + " MB";
}

// Writes the crash's full dump in what the folder's limits leave of its
// room, and says what became of it.
std::string WriteFullDump(const DumpTarget& target, const DumpPolicy& policy, uint64_t used)
{
	const std::string folder = policy.folder;
	if (policy.maxFullDumps == 0)
	{
		return "No full dump was written: " + folder + " keeps none.\n\n";
	}
	uint64_t room = policy.maxTotalBytes > used ? policy.maxTotalBytes - used : 0;
	if (room < kLeastFullDumpBytes)
	{
		return "No full dump was written: the dumps in " + folder + " take all of their " +
		       Megabytes(policy.maxTotalBytes) + ".\n\n";
	}
	std::string name = DumpName(target.pid, "-full");
	std::string path = folder + "/" + name;
	auto written = WriteMinidump(target, path, true, room);
	if (!written)
	{
		std::remove(path.c_str());
		return "No full dump could be written: " + written.error() + ".\n\n";
	}
	// The disk may round the dump up past its budget; older dumps make way.
	PruneDumps(folder, policy.maxFullDumps, policy.maxTotalBytes, name);
	std::string report = "In addition to this, a full dump file has been generated at " + path + ".\n";
	if (written->cut)
	{
		report += "It holds only part of the memory: the dumps in " + folder + " may take " +
		          Megabytes(policy.maxTotalBytes) + ".\n";
	}
	return report + "\n";
}

void HandleCrash(const Client& client, const CrashRequest& request)
{
	const DumpPolicy& policy = client.policy;
	const std::string folder = policy.folder;
	PrepareDumpFolder(folder);
	// Room for this crash's dumps: one full dump fewer than the folder keeps.
	uint32_t earlierFull = policy.maxFullDumps > 0 ? policy.maxFullDumps - 1 : 0;
	PruneDumps(folder, earlierFull, policy.maxTotalBytes);

	DumpTarget target{client.pid, request.threadId, request.signal, request.context};
	std::string dumpName = DumpName(client.pid, "");
	std::string dumpPath = folder + "/" + dumpName;
	auto written = WriteMinidump(target, dumpPath, false);
	std::string fullReport;
	if (written)
	{
		uint64_t used = PruneDumps(folder, earlierFull, policy.maxTotalBytes, dumpName);
		fullReport = WriteFullDump(target, policy, used);
	}
	// Without a dump the crash is handled all the same: the components get
	// their last word and the process ends now, not when the client gives
	// up waiting.

	// The crashing thread runs the abnormal-termination hook itself: there
	// is no way to start a thread inside another process here.
	SendReply(client.fd, kRunHook);
	ReceiveReply(client.fd, kHookDone, 15000);

	// Freeze the process while the report is made.
	kill(client.pid, SIGSTOP);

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
		report += fullReport;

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

	SendReply(client.fd, kTerminate);
	kill(client.pid, SIGCONT);
	// The client ends itself with the crash exit code; make sure it does.
	if (!WaitReadable(client.fd, 5000))
	{
		kill(client.pid, SIGKILL);
	}
}

// A hung loop's dump: the process keeps running, so it is only stopped for
// the write.
void HandleLiveDump(const Client& client, const CrashRequest& request)
{
	const std::string folder = client.policy.folder;
	PrepareDumpFolder(folder);
	DumpTarget target{client.pid, request.threadId, {}, {}};
	std::string name = "livedump-" + std::to_string(std::time(nullptr)) + ".dmp";
	std::string path = folder + "/" + name;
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
		PruneDumps(folder, client.policy.maxFullDumps, client.policy.maxTotalBytes, name);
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
	SendReply(client.fd, kLiveDumpDone);
}

// A client's policy replaces the one it had, when it names a folder.
void AdoptPolicy(Client& client, const DumpPolicy& policy)
{
	DumpPolicy adopted = policy;
	adopted.folder[sizeof(adopted.folder) - 1] = '\0';
	if (adopted.folder[0] == '/')
	{
		client.policy = adopted;
	}
}

DumpPolicy StartingPolicy()
{
	DumpPolicy policy{};
	policy.magic = kPolicyMagic;
	policy.maxFullDumps = kDefaultMaxFullDumps;
	policy.maxTotalBytes = kDefaultMaxDumpMegabytes * 1024 * 1024;
	std::error_code error;
	std::string folder = (std::filesystem::current_path(error) / "crashes").string();
	std::snprintf(policy.folder, sizeof(policy.folder), "%s", folder.c_str());
	return policy;
}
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
				clients.push_back({fd, peer.pid, StartingPolicy()});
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
			// Large enough for every message; each arrives whole.
			alignas(CrashRequest) uint8_t message[std::max(sizeof(CrashRequest), sizeof(DumpPolicy))];
			ssize_t got = recv(client.fd, message, sizeof(message), 0);
			uint32_t magic = 0;
			if (got >= static_cast<ssize_t>(sizeof(magic)))
			{
				std::memcpy(&magic, message, sizeof(magic));
			}
			bool policy = got == sizeof(DumpPolicy) && magic == kPolicyMagic;
			bool liveDump = got == sizeof(CrashRequest) && magic == kLiveDumpMagic;
			if (policy)
			{
				DumpPolicy received;
				std::memcpy(&received, message, sizeof(received));
				AdoptPolicy(client, received);
			}
			CrashRequest request{};
			if (got == sizeof(CrashRequest))
			{
				std::memcpy(&request, message, sizeof(request));
			}
			if (liveDump)
			{
				HandleLiveDump(client, request);
			}
			if (got == sizeof(CrashRequest) && magic == kRequestMagic)
			{
				HandleCrash(client, request);
			}
			// A live dump or a policy keeps the client registered for a
			// later crash; anything else ends its registration.
			if (got <= 0 || (!policy && !liveDump))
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
