#include "Component.h"

#include <gtest/gtest.h>

extern "C" Component* CreateComponent();

namespace
{
TEST(ServerComponentInstance, AnswersRunnableWhateverTheCaseOfTheName)
{
	fwRefContainer<Component> component(CreateComponent());
	EXPECT_TRUE(component->IsA(ky::HashName("RunnableComponent", ky::NameCase::FoldAscii)));
	EXPECT_TRUE(component->IsA(ky::HashName("runnablecomponent", ky::NameCase::FoldAscii)));
	EXPECT_NE(QueryComponentInterface<RunnableComponent>(component.GetRef()), nullptr);
	EXPECT_FALSE(component->IsA(ky::HashName("LifeCycleComponent", ky::NameCase::FoldAscii)));
}

TEST(ServerComponentInstanceDeathTest, RefusesToLoadIntoAGame)
{
	fwRefContainer<Component> component(CreateComponent());
	EXPECT_EXIT(component->DoGameLoad(nullptr), testing::ExitedWithCode(1),
	            "ServerComponentInstance should not be loaded into a game instance.");
}
}
