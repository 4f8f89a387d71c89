#include "DesktopLink.h"

#include "OwnedThread.h"

#include <chrono>
#include <cstdlib>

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
	// The opener's exit is only reaped, never looked at. The reapers are
	// process-wide and stopped and joined at exit; an opener still running
	// then is left to the system.
	static ky::OwnedThreads reapers;
	reapers.Start([child](std::stop_token stop) {
		int status = 0;
		while (waitpid(child, &status, WNOHANG) == 0)
		{
			if (ky::SleepForStopped(stop, std::chrono::milliseconds(50)))
			{
				return;
			}
		}
	});
}
}
