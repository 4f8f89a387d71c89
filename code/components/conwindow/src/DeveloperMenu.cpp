/*
 * Keeps a tree of menu entries that console commands fill and the window's frame draws as the main
 * menu bar. A slash-separated path names each entry's place, and Set creates the nodes missing
 * along it. Drawing walks the tree under its lock; a clicked command is only noted there and runs
 * afterwards, while variable items read and write their variable during the walk.
 */
#include "DeveloperMenu.h"

#include "ConsoleContextChoice.h"

#include "console/ConsoleCommand.h"
#include "console/ConsoleVariableManager.h"
#include "se/Security.h"

#include <imgui.h>

#include <array>
#include <cstring>

std::string ConsoleArgumentType<DevGuiPath>::Unparse(const DevGuiPath& input)
{
	std::string text;
	for (size_t i = 0; i < input.parts.size(); i++)
	{
		text += (i ? "/" : "") + input.parts[i];
	}
	return text;
}

// "Tools/Net/Status" becomes three parts, and "Tools" alone is refused because an entry needs a
// menu above it. Empty parts are kept, so "a//b" also has three. On failure the output is left
// untouched.
bool ConsoleArgumentType<DevGuiPath>::Parse(const std::string& input, DevGuiPath* out)
{
	DevGuiPath path;
	size_t start = 0;
	for (;;)
	{
		size_t slash = input.find('/', start);
		path.parts.push_back(input.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
		if (slash == std::string::npos)
		{
			break;
		}
		start = slash + 1;
	}
	if (path.parts.size() < 2)
	{
		return false;
	}
	*out = std::move(path);
	return true;
}

namespace conwindow
{
// Labels are matched exactly, and new nodes go to the end, so entries appear in the order they
// were first added. Setting an existing path again replaces its kind and value in place.
void DeveloperMenu::Set(const DevGuiPath& path, DevGuiKind kind, const std::string& value)
{
	std::lock_guard lock(m_lock);
	DevGuiNode* node = &m_root;
	for (const std::string& part : path.parts)
	{
		DevGuiNode* next = nullptr;
		for (const auto& child : node->children)
		{
			if (child->label == part)
			{
				next = child.get();
				break;
			}
		}
		if (!next)
		{
			auto made = std::make_unique<DevGuiNode>();
			made->label = part;
			next = made.get();
			node->children.push_back(std::move(made));
		}
		node = next;
	}
	node->kind = kind;
	node->value = value;
}

void DeveloperMenu::DrawMenuBar()
{
	// A command item runs after the tree's lock is released: its command may
	// add menu entries itself.
	std::string clickedCommand;
	{
		std::lock_guard lock(m_lock);
		if (ImGui::BeginMainMenuBar())
		{
			DrawNode(m_root, &clickedCommand);
			// Must be read before EndMainMenuBar, while the menu bar is still ImGui's current
			// window.
			m_menuBarHeight = ImGui::GetWindowSize().y;
			ImGui::EndMainMenuBar();
		}
	}
	if (!clickedCommand.empty())
	{
		// The principal is in force only for this block, so the command runs with the rights of
		// "system.console".
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		CurrentConsoleContext()->ExecuteSingleCommand(clickedCommand);
	}
}

void DeveloperMenu::DrawNode(const DevGuiNode& node, std::string* clickedCommand)
{
	switch (node.kind)
	{
		case DevGuiKind::Root:
			for (size_t i = 0; i < node.children.size(); i++)
			{
				DrawNode(*node.children[i], clickedCommand);
			}
			break;
		case DevGuiKind::Submenu:
			// ImGui wants EndMenu only after a BeginMenu that returned true; a closed submenu's
			// children are not visited.
			if (ImGui::BeginMenu(node.label.c_str(), true))
			{
				for (size_t i = 0; i < node.children.size(); i++)
				{
					DrawNode(*node.children[i], clickedCommand);
				}
				ImGui::EndMenu();
			}
			break;
		case DevGuiKind::Command:
			// A label that starts and ends with a dash, such as "-" or "--", draws a separator and
			// cannot be clicked. The empty test comes first because front and back need a
			// character.
			if (!node.label.empty() && node.label.front() == '-' && node.label.back() == '-')
			{
				ImGui::Separator();
			}
			else if (ImGui::MenuItem(node.label.c_str(), nullptr, false, true))
			{
				*clickedCommand = node.value;
			}
			break;
		case DevGuiKind::ConVar:
			DrawConVarItem(node);
			break;
	}
}

namespace
{
// Looks in the chosen context first, so its variable wins over one of the same name in the default
// context.
ConsoleVariableManager::EntryPtr FindVariable(const std::string& name)
{
	if (auto entry = CurrentConsoleContext()->GetVariableManager()->FindEntryRaw(name))
	{
		return entry;
	}
	return console::GetDefaultContext()->GetVariableManager()->FindEntryRaw(name);
}
}

void DeveloperMenu::DrawConVarItem(const DevGuiNode& node)
{
	auto entry = FindVariable(node.value);
	if (!entry)
	{
		// An entry whose variable does not exist is left out of the menu for this frame.
		return;
	}
	// Bool and int variables get their own widgets; other types are edited as text through their
	// string value.
	if (auto flag = std::dynamic_pointer_cast<internal::ConsoleVariableEntry<bool>>(entry))
	{
		bool value = flag->GetValue();
		if (ImGui::MenuItem(node.label.c_str(), nullptr, &value))
		{
			flag->SetValue(value);
		}
	}
	else if (auto number = std::dynamic_pointer_cast<internal::ConsoleVariableEntry<int>>(entry))
	{
		int value = number->GetValue();
		// Zero steps leave out the plus and minus buttons.
		if (ImGui::InputInt(node.label.c_str(), &value, 0, 0))
		{
			number->SetValue(value);
		}
	}
	else
	{
		static std::array<char, 8192> buffer;
		std::string current = entry->GetValueString();
		std::strncpy(buffer.data(), current.c_str(), buffer.size() - 1);
		buffer.back() = '\0';
		ImGui::InputText(node.label.c_str(), buffer.data(), buffer.size());
		if (current != buffer.data())
		{
			entry->SetValueString(buffer.data());
		}
	}
}

DeveloperMenu& GetDeveloperMenu()
{
	// Outlives every window and every thread that might still draw at exit.
	static DeveloperMenu* menu = new DeveloperMenu();
	return *menu;
}

void RegisterDeveloperMenuCommands()
{
	// Kept for the process, never unregistered, and held by pointers the
	// leak checker can see.
	ConsoleCommandManager* commands = console::GetDefaultContext()->GetCommandManager();
	[[gnu::used]] static auto* cmdCommand =
	    new ConsoleCommand(commands, "devgui_cmd", [](const DevGuiPath& path, const std::string& command) {
		    GetDeveloperMenu().Set(path, DevGuiKind::Command, command);
	    });
	// Only the variable's name is stored and it is looked up at each draw, so the entry may be
	// added before the variable exists.
	[[gnu::used]] static auto* convarCommand =
	    new ConsoleCommand(commands, "devgui_convar", [](const DevGuiPath& path, const std::string& variable) {
		    GetDeveloperMenu().Set(path, DevGuiKind::ConVar, variable);
	    });
}
}
