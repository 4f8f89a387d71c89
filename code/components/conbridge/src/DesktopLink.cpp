#include "DesktopLink.h"

#include <cstdlib>
#include <thread>

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace conbridge
{
void OpenOnDesktop(const std::string& link)
{
	if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
	{
		return;
	}
	std::string program = "xdg-open";
	std::string argument = link;
	char* arguments[] = {program.data(), argument.data(), nullptr};
	pid_t child = 0;
	if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, arguments, environ) != 0)
	{
		return;
	}
	// The opener's exit is only reaped, never looked at.
	std::thread([child] {
		int status = 0;
		waitpid(child, &status, 0);
	}).detach();
}
}
