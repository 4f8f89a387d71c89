/*
 * Checks the menu tree that devgui_cmd and devgui_convar build from slash-separated paths, the
 * parsing of those paths, and the drawing of the menu bar. Tests run command lines as the console
 * principal and then inspect the tree inside WithRoot. The menu is shared by the whole process and
 * nothing here removes nodes, so each test that adds items uses a top label of its own, such as
 * Mt1.
 */
#include "DeveloperMenu.h"
#include "HeadlessImGui.h"

#include "console/ConsoleContext.h"
#include "console/ConVar.h"
#include "se/Security.h"

#include <imgui_internal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using conwindow::DevGuiKind;
using conwindow::DevGuiNode;

class DeveloperMenuCommands : public ::testing::Test
{
protected:
	static void SetUpTestSuite()
	{
		// gtest sets the suite up again on each pass of a repeated run; the static keeps the
		// commands from being registered twice in one process.
		static bool registered = false;
		if (!registered)
		{
			conwindow::RegisterDeveloperMenuCommands();
			registered = true;
		}
	}

	void Run(const std::string& line)
	{
		// The principal holds for this one line and ends with the scope.
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		console::GetDefaultContext()->ExecuteSingleCommand(line);
	}

	// The node at the labels, or null.
	const DevGuiNode* Find(const DevGuiNode& root, const std::vector<std::string>& labels)
	{
		// Goes down one level per label, taking the first child whose label matches exactly, case
		// included. No labels give the root. The node belongs to the tree, so callers use it only
		// inside WithRoot.
		const DevGuiNode* node = &root;
		for (const std::string& label : labels)
		{
			const DevGuiNode* next = nullptr;
			for (const auto& child : node->children)
			{
				if (child->label == label)
				{
					next = child.get();
					break;
				}
			}
			if (!next)
			{
				return nullptr;
			}
			node = next;
		}
		return node;
	}
};

TEST_F(DeveloperMenuCommands, ACommandItemKeepsItsPlaceWhenItsCommandIsReplaced)
{
	Run("devgui_cmd Mt1/Reload \"echo one\"");
	Run("devgui_cmd Mt1/Other \"echo two\"");
	Run("devgui_cmd Mt1/Reload \"echo three\"");
	conwindow::GetDeveloperMenu().WithRoot([&](const DevGuiNode& root) {
		const DevGuiNode* menu = Find(root, {"Mt1"});
		// A failed ASSERT leaves only this lambda, not the test, and needs the lambda to return
		// void.
		ASSERT_NE(menu, nullptr);
		EXPECT_EQ(menu->kind, DevGuiKind::Submenu);
		// Two children, not three: the second Reload overwrites the command of the first and stays
		// ahead of Other.
		ASSERT_EQ(menu->children.size(), 2u);
		EXPECT_EQ(menu->children[0]->label, "Reload");
		EXPECT_EQ(menu->children[0]->kind, DevGuiKind::Command);
		EXPECT_EQ(menu->children[0]->value, "echo three");
	});
}

TEST_F(DeveloperMenuCommands, AnItemUnderACommandItemIsAddedButTheItemStaysACommand)
{
	Run("devgui_cmd Mt2/B \"echo b\"");
	Run("devgui_cmd Mt2/B/C \"echo c\"");
	conwindow::GetDeveloperMenu().WithRoot([&](const DevGuiNode& root) {
		const DevGuiNode* b = Find(root, {"Mt2", "B"});
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(b->kind, DevGuiKind::Command);
		ASSERT_EQ(b->children.size(), 1u);
		EXPECT_EQ(b->children[0]->label, "C");
	});
}

TEST_F(DeveloperMenuCommands, EmptyPartsAreLabelsAndCaseMakesTwoMenus)
{
	// Splits into "Mt3", "" and "b", so b hangs below a menu with an empty label. The trailing
	// slash of Mt3/x/ likewise puts an empty label under x.
	Run("devgui_convar Mt3//b some_var");
	Run("devgui_cmd Mt3/x/ \"echo\"");
	Run("devgui_cmd mt3/x \"echo\"");
	conwindow::GetDeveloperMenu().WithRoot([&](const DevGuiNode& root) {
		const DevGuiNode* b = Find(root, {"Mt3", "", "b"});
		ASSERT_NE(b, nullptr);
		EXPECT_EQ(b->kind, DevGuiKind::ConVar);
		EXPECT_EQ(b->value, "some_var");
		EXPECT_NE(Find(root, {"Mt3", "x", ""}), nullptr);
		EXPECT_NE(Find(root, {"mt3", "x"}), nullptr);
	});
}

TEST_F(DeveloperMenuCommands, APathWithoutSlashOrAWrongArgumentCountChangesNothing)
{
	// Other tests may already have added menus, so the count is compared with its earlier value
	// and not with 0.
	size_t before = 0;
	conwindow::GetDeveloperMenu().WithRoot([&](const DevGuiNode& root) { before = root.children.size(); });
	Run("devgui_cmd Lonely \"echo\"");
	Run("devgui_cmd Mt4/x");
	Run("devgui_cmd Mt4/x a b");
	conwindow::GetDeveloperMenu().WithRoot([&](const DevGuiNode& root) {
		EXPECT_EQ(root.children.size(), before);
		EXPECT_EQ(Find(root, {"Lonely"}), nullptr);
	});
}

TEST(DevGuiPathText, SplitsAtEverySlash)
{
	DevGuiPath path;
	EXPECT_FALSE(ConsoleArgumentType<DevGuiPath>::Parse("single", &path));
	ASSERT_TRUE(ConsoleArgumentType<DevGuiPath>::Parse("a//b", &path));
	EXPECT_EQ(path.parts, (std::vector<std::string>{"a", "", "b"}));
	ASSERT_TRUE(ConsoleArgumentType<DevGuiPath>::Parse("/", &path));
	// A lone slash has an empty part on either side. Joining the two with a slash gives "/" back.
	EXPECT_EQ(path.parts, (std::vector<std::string>{"", ""}));
	EXPECT_EQ(ConsoleArgumentType<DevGuiPath>::Unparse(path), "/");
}

TEST_F(DeveloperMenuCommands, TheMenuBarDrawsEveryKindAndRecordsItsHeight)
{
	// Declared before the ConVar that is given its address, so it outlives it.
	bool flag = false;
	ConVar<bool> boolean(console::GetDefaultContext(), "mt5_flag", ConVar_None, false, &flag);
	ConVar<int> number(console::GetDefaultContext(), "mt5_number", ConVar_None, 3);
	ConVar<std::string> text(console::GetDefaultContext(), "mt5_text", ConVar_None, "hi");
	Run("devgui_convar Mt5/Flag mt5_flag");
	Run("devgui_convar Mt5/Number mt5_number");
	Run("devgui_convar Mt5/Text mt5_text");
	// The test registers no variable of this name; the frame must still finish with such an item
	// in the tree.
	Run("devgui_convar Mt5/Missing mt5_missing");
	Run("devgui_cmd Mt5/- \"echo\"");
	conwindow::testing::HeadlessImGui gui;
	gui.Frame([] { conwindow::GetDeveloperMenu().DrawMenuBar(); });
	// Drawing records the height, so it is read after the frame.
	EXPECT_GT(conwindow::GetMenuBarHeight(), 0.0f);
	EXPECT_NE(ImGui::FindWindowByName("##MainMenuBar"), nullptr);
}
}
