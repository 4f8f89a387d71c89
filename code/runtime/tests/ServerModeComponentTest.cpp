#include "ConsoleTestSupport.h"
#include "ServerModeComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A mode instance that records what the component hands it.
struct RecordingInstance : fwRefCountable
{
	static inline std::vector<std::string> commandLines;
	static inline int runs = 0;

	void Run() { ++runs; }
};

constexpr ServerModeRow<RecordingInstance> g_acceptingMode{
    "test:mode:accepting",
    [](RecordingInstance&, const std::string& commandLine) {
	    RecordingInstance::commandLines.push_back(commandLine);
	    return true;
    },
    false,
};

constexpr ServerModeRow<RecordingInstance> g_refusingMode{
    "test:mode:refusing", [](RecordingInstance&, const std::string&) { return false; }, false};

using AcceptingComponent = ServerModeComponent<RecordingInstance, g_acceptingMode>;
using RefusingComponent = ServerModeComponent<RecordingInstance, g_refusingMode>;

// A component of another class, which only claims to be runnable.
class ClaimingComponent final : public Component
{
public:
	bool Initialize() override { return true; }
	void SetCommandLine(int, char**) override {}
	bool SetUserData(const std::string&) override { return true; }
	bool Shutdown() override { return true; }
	bool DoGameLoad(void*) override { return false; }
	bool IsA(uint32_t) override { return true; }
	void* As(uint32_t) override { return this; }
};

TEST(ServerModeComponent, AnswersOnlyRunnableWhateverTheCaseOfTheName)
{
	fwRefContainer<Component> component(new AcceptingComponent());
	EXPECT_EQ(ky::HashName("RunnableComponent", ky::NameCase::FoldAscii), 0xA9972470u);
	for (const char* name : {"RunnableComponent", "runnablecomponent", "RUNNABLECOMPONENT"})
	{
		EXPECT_TRUE(component->IsA(ky::HashName(name, ky::NameCase::FoldAscii))) << name;
		EXPECT_EQ(component->As(ky::HashName(name, ky::NameCase::FoldAscii)), static_cast<RunnableComponent*>(
		                                                    static_cast<AcceptingComponent*>(component.GetRef())));
	}
	EXPECT_FALSE(component->IsA(0));
	EXPECT_EQ(component->As(0), nullptr);
	EXPECT_EQ(component->As(ky::HashName("LifeCycleComponent", ky::NameCase::FoldAscii)), nullptr);
}

TEST(ServerModeComponent, SetUserDataMakesAFreshInstanceAndReturnsWhatTheModeSays)
{
	RecordingInstance::commandLines.clear();
	fwRefContainer<AcceptingComponent> accepting(new AcceptingComponent());
	EXPECT_EQ(accepting->GetModeInstance(), nullptr);
	EXPECT_TRUE(accepting->SetUserData("\"+set\" \"a\" \"b\" "));
	RecordingInstance* first = accepting->GetModeInstance();
	EXPECT_TRUE(accepting->SetUserData(""));
	EXPECT_NE(accepting->GetModeInstance(), first);
	EXPECT_EQ(RecordingInstance::commandLines, (std::vector<std::string>{"\"+set\" \"a\" \"b\" ", ""}));

	fwRefContainer<RefusingComponent> refusing(new RefusingComponent());
	EXPECT_FALSE(refusing->SetUserData("x"));
}

TEST(ServerModeComponent, ServerMainRunsOnlyARunnableComponent)
{
	ServerModeMain<RecordingInstance, g_acceptingMode> serverMain;

	fwRefContainer<AcceptingComponent> component(new AcceptingComponent());
	component->SetUserData("");
	RecordingInstance::runs = 0;
	serverMain.Run(component);
	EXPECT_EQ(RecordingInstance::runs, 1);

	console_test::PrintCapture output;
	serverMain.Run(fwRefContainer<Component>(new ClaimingComponent()));
	EXPECT_EQ(RecordingInstance::runs, 1);
	EXPECT_EQ(output.Text(), "test:mode:accepting component does not implement RunnableComponent. Exiting.\n");
}

TEST(ServerModeComponentDeathTest, RefusesToLoadIntoAGame)
{
	fwRefContainer<Component> component(new AcceptingComponent());
	EXPECT_EXIT(component->DoGameLoad(nullptr), testing::ExitedWithCode(1),
	            "ServerComponentInstance should not be loaded into a game instance.");
}
}
