#pragma once

// The developer menu: one process-wide tree of menus, command items and
// convar items, filled by `devgui_cmd` and `devgui_convar` and drawn as the
// window's main menu bar.
//
// Threads: the commands add nodes on the thread that runs console commands;
// the window thread draws the tree and acts on clicks. The tree's recursive
// mutex is held for both; nodes are only appended, so a node stays where it
// is once made.

#include "console/ConsoleArgumentType.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct DevGuiPath
{
	std::vector<std::string> parts;
};

template<>
struct ConsoleArgumentType<DevGuiPath>
{
	static std::string Unparse(const DevGuiPath& input);
	// Splits at every "/"; at least two parts (empty ones count).
	static bool Parse(const std::string& input, DevGuiPath* out);
};

template<>
inline std::string ConsoleTypeName<DevGuiPath>()
{
	return "DevGuiPath";
}

namespace conwindow
{
enum class DevGuiKind : int
{
	Root = 0,
	Submenu = 1,
	ConVar = 2,
	Command = 3,
};

struct DevGuiNode
{
	DevGuiKind kind = DevGuiKind::Submenu;
	std::string label;
	// The command line of a command item, the variable name of a convar item.
	std::string value;
	std::vector<std::unique_ptr<DevGuiNode>> children;
};

class DeveloperMenu
{
public:
	// The node at the path (made with its submenus as needed) takes the kind
	// and value; its children stay.
	void Set(const DevGuiPath& path, DevGuiKind kind, const std::string& value);

	// Window thread, inside a frame: the main menu bar.
	void DrawMenuBar();

	// Height of the menu bar as last drawn; 0 before the first.
	float GetMenuBarHeight() const { return m_menuBarHeight; }

	// Runs the function on the root under the tree's lock.
	template<typename Function>
	void WithRoot(Function&& function)
	{
		std::lock_guard lock(m_lock);
		function(static_cast<const DevGuiNode&>(m_root));
	}

private:
	void DrawNode(const DevGuiNode& node, std::string* clickedCommand);
	void DrawConVarItem(const DevGuiNode& node);

	std::recursive_mutex m_lock;
	DevGuiNode m_root{DevGuiKind::Root, {}, {}, {}};
	// Window thread only.
	float m_menuBarHeight = 0.0f;
};

DeveloperMenu& GetDeveloperMenu();

inline float GetMenuBarHeight()
{
	return GetDeveloperMenu().GetMenuBarHeight();
}

// Registers `devgui_cmd` and `devgui_convar` on the process-wide command
// manager.
void RegisterDeveloperMenuCommands();
}
