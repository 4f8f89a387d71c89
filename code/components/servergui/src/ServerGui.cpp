/*
 * Runs an instance's server window on its own thread and ties it to the console. Attaching creates
 * the variable, the command and the shared tool variables first and starts the thread last, so the
 * loop finds its state ready. The loop polls a shown flag, runs a fresh window host while it is
 * set, and clears it once the window has closed. Each frame applies changed settings to the
 * window, draws the tool windows and returns the flag, so the command can also end a running
 * window.
 */
#include "ServerGui.h"

#include "IconImages.h"
#include "ServerGuiWindow.h"
#include "WindowTitles.h"
#include "platform/TextConsoleTitle.h"
#include "platform/WindowIcon.h"

#include "ConsoleWindow.h"
#include "core/GameServer.h"

#include "console/Console.h"
#include "console/ConsoleContext.h"

#include <SDL.h>

#include <chrono>

namespace ky
{
namespace
{
// Also the longest wait, about half a second, before `svgui` opens the window.
constexpr auto kCheckInterval = std::chrono::milliseconds(500);
}

void ServerGui::AttachToObject(ServerInstanceBase* instance)
{
	m_instance = instance;
	auto context = instance->GetComponent<console::Context>();

	m_disableVar = std::make_unique<ConVar<bool>>(context, "svgui_disable", ConVar_None, true);
	m_command = std::make_unique<ConsoleCommand>(context, "svgui", [this]() { m_shown = !m_shown; });
	// The menu entries run with the context's next buffer execution.
	context->AddToBuffer(ToolMenuLines());
	m_toolVariables = std::make_unique<SharedToolVariables>(context.GetRef());

	g_customConsoleContext = context.GetRef();
	// Read once, before the thread starts. The variable defaults to true, so the window stays
	// closed unless it was set to false.
	m_shown = !m_disableVar->GetValue();

	instance->GetComponent<GameServer>()->OnTick.Connect([] {
		RunConsoleGameFrame();
		return true;
	});

	m_thread.Start([this](std::stop_token stop) { MainLoop(stop); });
	// The instance is not torn down when the process ends, so the window
	// goes, and its thread is joined, when the quit is asked for.
	instance->OnQuitRequested.Connect([this](const std::string&) {
		m_thread.Stop();
		return true;
	});
}

void ServerGui::MainLoop(std::stop_token stop)
{
	while (!SleepForStopped(stop, kCheckInterval))
	{
		UpdateTextConsole();
		if (!m_shown)
		{
			continue;
		}

		auto host = std::make_unique<ServerConsoleHost::ZadUridSv>();
		// A new window has neither title nor icon, so the caches are emptied to make the first
		// frame apply both.
		m_windowHostName.clear();
		m_windowIcon.clear();
		host->Run([this, &host, &stop] { return !stop.stop_requested() && RunFrame(*host); });
		if (stop.stop_requested())
		{
			return;
		}

		// The window may have been closed by its own button with the flag still set. Without this
		// the next pass would open it again.
		m_shown = false;
		console::Printf("servergui", "You can reopen the server GUI using the command ^4svgui^7.\n");
		host.reset();
	}
}

void ServerGui::UpdateTextConsole()
{
	console::Context* context = m_instance->GetComponent<console::Context>().GetRef();
	auto hostName = FindSetting(context, "sv_hostname");
	// Only a changed host name writes a new title; the game name is read along with it.
	if (hostName && *hostName != m_consoleHostName)
	{
		m_consoleHostName = *hostName;
		SetTextConsoleTitle(MakeTextConsoleTitle(GameNameOf(context), IsCastellanServer(), *hostName));
	}
}

bool ServerGui::RunFrame(ServerConsoleHost::ZadUridSv& host)
{
	console::Context* context = m_instance->GetComponent<console::Context>().GetRef();
	auto hostName = FindSetting(context, "sv_hostname");
	auto icon = FindSetting(context, "sv_icon");
	std::string gameName = FindSetting(context, "gamename").value_or("unknown");
	void* window = host.GetPlatformWindowHandle();

	if (hostName && *hostName != m_windowHostName)
	{
		m_windowHostName = *hostName;
		SDL_SetWindowTitle(static_cast<SDL_Window*>(window), MakeWindowTitle(gameName, *hostName).c_str());
	}
	if (icon && *icon != m_windowIcon)
	{
		// Remembered first: a text that fails is not tried again until it
		// changes.
		m_windowIcon = *icon;
		if (auto icons = BuildIcons(*icon))
		{
			SetWindowIcon(window, *icons);
		}
	}

	ServerGuiWindow::DrawAll(m_instance);
	return m_shown;
}
}
