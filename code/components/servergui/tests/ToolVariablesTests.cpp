/*
 * Exercises ky::SharedToolVariables on a child context and the process-wide one. The fixture tests
 * declare variables in the process-wide context, with a local bool standing for a window's
 * visibility, then run commands in the instance and look at what each context holds. While the
 * sharing object lives, both contexts must find the same entry; once it is gone, the instance no
 * longer has it. The last test pins the developer menu text.
 */
#include "ToolVariables.h"

#include "console/ConVar.h"
#include "console/ConsoleContext.h"
#include "se/Security.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// An instance's context under the process-wide one, as a server makes it.
class SharedToolVariablesTest : public ::testing::Test
{
protected:
	void SetUp() override { console::CreateContext(console::GetDefaultContext(), &instance); }

	// Typed at the server's console.
	void Type(const std::string& line)
	{
		se::ScopedPrincipal principal(se::Principal{"system.console"});
		instance->ExecuteSingleCommand(line);
	}

	static std::string Value(console::Context* context, const std::string& name)
	{
		// The raw lookup stays in the given context and does not go on to its parent, so "-" means
		// that this very context lacks the name.
		auto entry = context->GetVariableManager()->FindEntryRaw(name);
		return entry ? entry->GetValueString() : "-";
	}

	static console::Context* ProcessWide() { return console::GetDefaultContext(); }

	fwRefContainer<console::Context> instance;
};

TEST_F(SharedToolVariablesTest, WhatTheOperatorTypesShowsTheWindowAndClosingItShowsEverywhere)
{
	// Each of the three forms must turn false into true. The variable and the sharing object are
	// made anew in each round, so no round starts from the value the last one left.
	for (const char* line : {"set svplayerlist true", "svplayerlist 1", "toggle svplayerlist"})
	{
		SCOPED_TRACE(line);
		bool visible = false;
		ConVar<bool> window(ProcessWide(), "svplayerlist", ConVar_None, false, &visible);
		ky::SharedToolVariables shared(instance.GetRef());

		Type(line);
		EXPECT_TRUE(visible);
		EXPECT_EQ(Value(ProcessWide(), "svplayerlist"), "true");
		// Comparing the entries themselves, not their values, rules out a copy that merely happens
		// to agree.
		EXPECT_EQ(instance->GetVariableManager()->FindEntryRaw("svplayerlist"),
		          ProcessWide()->GetVariableManager()->FindEntryRaw("svplayerlist"));

		// The window's close button.
		visible = false;
		// Only the bool was written, with no command run, so the new text shows that the entry
		// reads its value through the pointer.
		EXPECT_EQ(Value(instance.GetRef(), "svplayerlist"), "false");
		EXPECT_EQ(Value(ProcessWide(), "svplayerlist"), "false");
	}
}

TEST_F(SharedToolVariablesTest, AnEarlierValueOfTheInstanceIsHandedOverAndOtherNamesStayItsOwn)
{
	bool visible = false;
	ConVar<bool> window(ProcessWide(), "netobjviewer", ConVar_None, false, &visible);
	ConVar<bool> other(ProcessWide(), "sv_notATool", ConVar_None, false);
	Type("set netobjviewer true");
	EXPECT_FALSE(visible) << "before sharing, `set` makes the instance's own variable";

	ky::SharedToolVariables shared(instance.GetRef());
	EXPECT_TRUE(visible);
	EXPECT_EQ(instance->GetVariableManager()->FindEntryRaw("netobjviewer"),
	          ProcessWide()->GetVariableManager()->FindEntryRaw("netobjviewer"));

	// Every other name keeps `set`'s rule: the context's own variable.
	Type("set sv_notATool true");
	// The instance now holds "true" in an entry of its own while the process-wide variable keeps
	// false.
	EXPECT_FALSE(other.GetValue());
	EXPECT_EQ(Value(instance.GetRef(), "sv_notATool"), "true");
}

TEST_F(SharedToolVariablesTest, OnlyVariablesTheProcessHasAreSharedAndOnlyWhileTheObjectLives)
{
	bool visible = false;
	ConVar<bool> window(ProcessWide(), "svplayerlist", ConVar_None, false, &visible);
	{
		ky::SharedToolVariables shared(instance.GetRef());
		EXPECT_EQ(Value(instance.GetRef(), "svplayerlist"), "false");
		EXPECT_EQ(Value(instance.GetRef(), "resmon"), "-") << "no resource monitor in this process";
	}
	EXPECT_EQ(Value(instance.GetRef(), "svplayerlist"), "-");
	// With no entry left in the instance, the bare name reaches the variable of the parent
	// context.
	Type("svplayerlist true");
	EXPECT_TRUE(visible) << "the process-wide variable is still there";
}

TEST(ToolMenuLines, OneDeveloperMenuLinePerToolWindow)
{
	EXPECT_EQ(ky::ToolMenuLines(),
	          "\n"
	          "devgui_convar \"Tools/Performance/Resource Monitor\" resmon\n"
	          "devgui_convar \"Tools/Network/State/Network Object Viewer\" netobjviewer\n"
	          "devgui_convar \"Tools/Network/State/Player List\" svplayerlist\n");
	// The leading line break and the three lines add up to 1 + 58 + 71 + 61 characters.
	EXPECT_EQ(ky::ToolMenuLines().size(), 191u);
}
}
