#pragma once

// The main mode's server instance. Run, on the launcher's first thread,
// applies the "+set" pairs, runs a first configuration pass in a scratch
// console context (so that settings the subsystems read while attaching are
// in place), fixes the root folder, fires OnServerCreate, posts the full pass
// to the svMain loop and waits until `quit` sets the stop flag. Every later
// console command runs on svMain.

#include "ServerInstanceBase.h"

#include <atomic>
#include <memory>
#include <string>

class ConsoleCommand;

namespace console
{
struct HelpCommands;
}

namespace ky
{
class CrashDumpSettings;
class LogFileSetting;

class ServerInstance : public ServerInstanceBase
{
public:
	ServerInstance();
	~ServerInstance() override;

	const std::string& GetRootPath() override { return m_rootPath; }

	// Fills the option parser from the launcher's joined command line; false
	// when the text cannot be split (only a caller other than the launcher
	// can produce such a text).
	bool SetCommandLine(const std::string& commandLine);

	// Returns once the stop flag is set.
	void Run();

	// Traces the reason, tells OnQuitRequested and sets the stop flag.
	void Quit(const std::string& reason);

private:
	void Exec(const std::string& fileName);
	void RunFullPass();

	// Set by `quit` on svMain (or wherever a command runs), waited on by the
	// first thread.
	std::atomic<bool> m_stopRequested{false};

	// Written once by the first thread before OnServerCreate; read-only after.
	std::string m_rootPath;

	std::unique_ptr<ConsoleCommand> m_execCommand;
	std::unique_ptr<ConsoleCommand> m_quitCommand;
	std::unique_ptr<ConsoleCommand> m_quitWithReasonCommand;
	std::unique_ptr<console::HelpCommands> m_helpCommands;
	std::unique_ptr<LogFileSetting> m_logFile;
	std::unique_ptr<CrashDumpSettings> m_crashDumps;
};
}
