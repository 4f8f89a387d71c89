#pragma once

// The development-kit mode's server instance: run by an editor, driven over
// the editor link, bound to loopback only. It reads no configuration file
// and takes no "+set" or "+exec": every command and resource start comes
// from the editor.
//
// Threads: the constructor and Run belong to the first thread; "quit" runs
// wherever the command runs (the editor's on svMain), so the stop flag is
// atomic and Run polls it once a second.

#include "ServerInstanceBase.h"

#include <atomic>
#include <memory>
#include <string>

class ConsoleCommand;

namespace ky
{
class KydkInstance : public ServerInstanceBase
{
public:
	KydkInstance();
	~KydkInstance() override;

	const std::string& GetRootPath() override { return m_rootPath; }

	bool ParseCommandLine(const std::string& commandLine);
	void Run();

private:
	void Quit(const std::string& reason);

	std::atomic<bool> m_stopRequested{false};
	std::string m_rootPath;
	std::unique_ptr<ConsoleCommand> m_quitCommand;
	std::unique_ptr<ConsoleCommand> m_quitWithReasonCommand;
};
}
