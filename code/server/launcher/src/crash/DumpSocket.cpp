#include "DumpSocket.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace crash
{
namespace
{
// The kernel's view of a process's parent. The command name in the stat line
// may hold spaces and parentheses, so the fields are read after its last ')'.
std::optional<pid_t> ParentOf(pid_t pid)
{
	std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
	std::string line;
	if (!std::getline(file, line))
	{
		return std::nullopt;
	}
	auto nameEnd = line.rfind(')');
	if (nameEnd == std::string::npos)
	{
		return std::nullopt;
	}
	std::istringstream fields(line.substr(nameEnd + 1));
	char state = 0;
	pid_t parent = 0;
	if (!(fields >> state >> parent))
	{
		return std::nullopt;
	}
	return parent;
}
}

std::optional<DumpSocketAddress> DumpSocketFor(pid_t serverPid)
{
	auto starter = ParentOf(serverPid);
	if (!starter)
	{
		return std::nullopt;
	}
	std::string name = std::string(1, '\0') + "Halvard_Server_Dump." + std::to_string(*starter);

	DumpSocketAddress socket{};
	socket.address.sun_family = AF_UNIX;
	std::memcpy(socket.address.sun_path, name.data(), name.size());
	socket.length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
	return socket;
}
}
