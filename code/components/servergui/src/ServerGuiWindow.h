#pragma once

// The tool windows: static registrations, each drawn inside the console
// window's frame while its bool console variable is set. Closing a tool
// window with its close button clears the variable.
//
// Threads: the list is built during static initialisation and never changes;
// `visible` is written by the variable (on the thread that sets it) and by
// the window thread's close button, and read by the window thread.

#include <string>

namespace ky
{
class ServerInstanceBase;

class ServerGuiWindow
{
public:
	using DrawFunction = void (*)(ServerInstanceBase* instance);

	// Appends itself to the process-wide list and makes the variable in the
	// process-wide variable manager (default false).
	ServerGuiWindow(std::string name, std::string title, int flags, DrawFunction draw);

	// Window thread, inside a frame: every visible tool window, in
	// registration order.
	static void DrawAll(ServerInstanceBase* instance);

	bool IsVisible() const { return m_visible; }

private:
	std::string m_title;
	bool m_visible = false;
	int m_flags;
	std::string m_name;
	DrawFunction m_draw;
};
}
