#pragma once

// One server instance's graphical window: the console window host run on a
// GUI thread of the instance's own, with `svgui` to open and close it,
// `svgui_disable` to keep it closed at start, the developer menu's tool
// window entries, and the window's and the text console's titles and icons
// kept in step with `sv_hostname` and `sv_icon`.
//
// Threads: attached on the thread that creates the instance. The GUI thread
// (started there, owned by the component, which stops and joins it when the
// quit is asked for or when it goes: the window closes at the next frame) owns the window and both title
// and icon caches. `shown`
// crosses threads: `svgui` flips it on svMain, the GUI thread reads it and
// clears it when the window closes. Typed commands run on svMain through
// RunConsoleGameFrame at the end of every main tick.

#include "ComponentHolder.h"
#include "OwnedThread.h"
#include "Registry.h"
#include "ServerInstanceBase.h"
#include "ToolVariables.h"
#include "fwRefCountable.h"

#include "console/ConVar.h"
#include "console/ConsoleCommand.h"

#include <atomic>
#include <memory>
#include <string>

namespace ServerConsoleHost
{
class ZadUridSv;
}

namespace ky
{
class ServerGui : public fwRefCountable, public IAttached<ServerInstanceBase>
{
public:
	void AttachToObject(ServerInstanceBase* instance) override;

private:
	// The GUI thread's body, until the stop.
	void MainLoop(std::stop_token stop);
	void UpdateTextConsole();
	bool RunFrame(ServerConsoleHost::ZadUridSv& host);

	ServerInstanceBase* m_instance = nullptr;
	std::atomic<bool> m_shown{false};
	std::unique_ptr<ConVar<bool>> m_disableVar;
	std::unique_ptr<ConsoleCommand> m_command;
	std::unique_ptr<SharedToolVariables> m_toolVariables;

	// GUI thread only: what was last applied to the text console, and to the
	// window (emptied each time the window opens).
	std::string m_consoleHostName;
	std::string m_consoleIcon;
	std::string m_windowHostName;
	std::string m_windowIcon;

	// Last: it stops before the state it uses goes.
	OwnedThread m_thread;
};
}

DECLARE_INSTANCE_TYPE(ky::ServerGui)
