#include "ServerInstanceBase.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
class TestInstance : public ky::ServerInstanceBase
{
public:
	const std::string& GetRootPath() override { return m_root; }

private:
	std::string m_root = "/srv";
};

class AttachedThing : public fwRefCountable, public ky::IAttached<ky::ServerInstanceBase>
{
public:
	void AttachToObject(ky::ServerInstanceBase* object) override { attachedTo = object; }

	ky::ServerInstanceBase* attachedTo = nullptr;
};

class PlainThing : public fwRefCountable
{
};
}

DECLARE_INSTANCE_TYPE(AttachedThing)
DECLARE_INSTANCE_TYPE(PlainThing)

namespace
{
TEST(ServerInstanceBase, CreationHandlersRunByOrderAndFalseStopsTheRest)
{
	auto instance = MakeRef<TestInstance>();
	std::vector<std::string> ran;
	auto record = [&](const char* name, bool result) {
		return [&ran, name, result, target = instance.GetRef()](ky::ServerInstanceBase* created) {
			if (created == target)
			{
				ran.emplace_back(name);
			}
			return result;
		};
	};

	auto& event = ky::ServerInstanceBase::OnServerCreate;
	event.Connect(record("first at 0", true), 0);
	event.Connect(record("second at 0", true), 0);
	event.Connect(record("listen stack", true), -1000);
	event.Connect(record("refuses", false), -100);
	event.Connect(record("late", true), 50);

	EXPECT_FALSE(event(instance.GetRef()));
	EXPECT_EQ(ran, (std::vector<std::string>{"listen stack", "refuses"}));
}

TEST(ServerInstanceBase, StoredComponentLearnsItsInstance)
{
	auto instance = MakeRef<TestInstance>();
	auto thing = MakeRef<AttachedThing>();

	EXPECT_FALSE(instance->HasComponent<AttachedThing>());
	instance->SetComponent(thing);

	EXPECT_EQ(thing->attachedTo, instance.GetRef());
	EXPECT_EQ(instance->GetComponent<AttachedThing>().GetRef(), thing.GetRef());
}

TEST(ServerInstanceBase, CopiedHolderSharesComponentsAndKeepsThemAlive)
{
	auto plain = MakeRef<PlainThing>();
	ky::ComponentHolderImpl<ky::ServerInstanceBase> copy;
	{
		auto instance = MakeRef<TestInstance>();
		instance->SetComponent(plain);
		copy = *instance;
	}
	EXPECT_EQ(copy.GetComponent<PlainThing>().GetRef(), plain.GetRef());
	EXPECT_EQ(plain->GetRefCount(), 2);
}

TEST(ServerInstanceBaseDeathTest, ReadingAnEmptySlotFailsTheRegistryAssertion)
{
	auto instance = MakeRef<TestInstance>();
	EXPECT_DEATH(instance->GetComponent<PlainThing>(), "instance.GetRef\\(\\)\nFile: Registry, Line: 164");
}

TEST(ServerInstanceBaseDeathTest, RefusesInstanceWhenTypeNamesFillTheRegistry)
{
	EXPECT_EXIT(
		{
			for (int i = 0; CoreGetComponentRegistry()->GetSize() < RefInstanceRegistry::kMaxSize; ++i)
			{
				CoreGetComponentRegistry()->RegisterComponent("filler" + std::to_string(i));
			}
			MakeRef<TestInstance>();
		},
		testing::ExitedWithCode(1), "CoreGetComponentRegistry\\(\\)->GetSize\\(\\) < kMaxSize\nFile: Registry, Line: 79");
}
}
