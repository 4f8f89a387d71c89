#pragma once

// The monitor mode's server instance: no game server, only what the
// administration resource `monitor` needs. Run builds a console context's
// worth of settings, a listen stack on svMain, the HTTP handler registry, a
// peer-address rate-limiter store and a resource manager ticked every 50 ms
// on svMain, loads and starts `monitor`, runs the command line and
// monitor_autoexec.cfg, and then keeps the first thread until the process
// exits. Nothing raises OnServerCreate, so no game subsystem attaches.
//
// Threads: the constructor and Run belong to the first thread; the tick and
// the listen stack run on svMain.

#include "ServerInstanceBase.h"
#include "fwEvent.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class ConsoleCommand;

namespace uvw
{
class TimerHandle;
}

namespace ky
{
class MonitorInstance : public ServerInstanceBase
{
public:
	MonitorInstance();
	~MonitorInstance() override;

	const std::string& GetRootPath() override { return m_rootPath; }

	// False (after printing why) when the text cannot be split, which only a
	// caller other than the launcher can cause.
	bool TakeCommandLine(const std::string& commandLine);

	// Does not return: the mode ends by exiting the process.
	void Run();

	const std::vector<std::pair<std::string, std::string>>& GetSetList() const { return m_setList; }
	const std::vector<std::vector<std::string>>& GetCommandList() const { return m_commandList; }

private:
	void Exec(const std::string& path);
	void SetUpServerPieces();
	// On svMain, at the first SIGINT or SIGTERM: asks the administration
	// resource to stop the game server, and exits once it says it did (or at
	// once when no resource runs that takes the request).
	void StopBeforeExit(int signal);

	// Nothing in this mode sets it; Run waits for it once a second.
	bool m_stopRequested = false;

	// Written once by Run on the first thread, before anything reads it.
	std::string m_rootPath;

	std::vector<std::pair<std::string, std::string>> m_setList;
	std::vector<std::vector<std::string>> m_commandList;

	// The 50 ms tick; made and kept by svMain.
	std::shared_ptr<uvw::TimerHandle> m_tickTimer;

	// Raised on svMain at the end of every tick: the frame ends of the
	// resources' stored values and of the administration resource's HTTP
	// handlers.
	fwEvent<> m_tickEnded;
};
}
