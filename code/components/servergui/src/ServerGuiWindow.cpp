#include "ServerGuiWindow.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"

#include <imgui.h>

#include <vector>

namespace ky
{
namespace
{
// Made on first use: registrations of other files may come first.
std::vector<ServerGuiWindow*>& Registrations()
{
	static auto* list = new std::vector<ServerGuiWindow*>();
	return *list;
}
}

ServerGuiWindow::ServerGuiWindow(std::string name, std::string title, int flags, DrawFunction draw)
	: m_title(std::move(title)), m_flags(flags), m_name(std::move(name)), m_draw(draw)
{
	Registrations().push_back(this);
	// Kept for the process (never unregistered): the manager must not be
	// reached while static objects are destroyed at exit.
	new ConVar<bool>(console::GetDefaultContext(), m_name, ConVar_None, false, &m_visible);
}

void ServerGuiWindow::DrawAll(ServerInstanceBase* instance)
{
	for (ServerGuiWindow* window : Registrations())
	{
		if (!window->m_visible)
		{
			continue;
		}
		if (ImGui::Begin(window->m_title.c_str(), &window->m_visible, window->m_flags))
		{
			window->m_draw(instance);
		}
		ImGui::End();
	}
}
}
