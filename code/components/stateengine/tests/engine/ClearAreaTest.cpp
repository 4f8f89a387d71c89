// tandem_clearArea: which entities a rectangle takes. The bounds are
// half-open, z never counts and players always stay. A position on a sector
// boundary (a multiple of 54) crosses the wire exactly, so the cases put
// their edges there.

#include "StateTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using state_test::kAutomobile;
using state_test::kPlayer;

class ClearArea : public state_test::EngineCase
{
protected:
	void SetUp() override
	{
		EngineCase::SetUp();
		Spawn(a, 1, 1, kPlayer, state_test::PlayerPositionBody(5, 5));
		Spawn(a, 2, 2, kAutomobile, state_test::VehiclePositionBody(0, 0, 500));
		Spawn(a, 3, 3, kAutomobile, state_test::VehiclePositionBody(54, 5));
		Spawn(b, 4, 4, kAutomobile, state_test::VehiclePositionBody(30, 30));
	}

	std::vector<int> Removed()
	{
		std::vector<int> removed;
		for (int id = 1; id <= 4; ++id)
		{
			auto entity = engine->GetEntityByObjectId(uint16_t(id));
			EXPECT_TRUE(entity) << id;
			if (entity && entity->deleting)
			{
				removed.push_back(id);
			}
		}
		return removed;
	}
};

TEST_F(ClearArea, TakesTheNonPlayerEntitiesInsideTheHalfOpenRectangle)
{
	struct Case
	{
		std::vector<std::string> bounds;
		std::vector<int> removed;
	};
	const Case cases[] = {
		{{"0", "0", "54", "54"}, {2, 4}},
		{{"0", "0", "54.5", "54"}, {2, 3, 4}},
		{{"54", "0", "60", "10"}, {3}},
		{{"-1", "-1", "0", "0"}, {}},
		{{"54", "54", "0", "0"}, {}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.bounds[0] + " " + c.bounds[1] + " " + c.bounds[2] + " " + c.bounds[3]);
		std::vector<std::string> command = {"tandem_clearArea"};
		command.insert(command.end(), c.bounds.begin(), c.bounds.end());
		instance->Run(command);
		EXPECT_EQ(Removed(), c.removed);
		for (int id = 1; id <= 4; ++id)
		{
			engine->GetEntityByObjectId(uint16_t(id))->deleting = false;
		}
	}
}
}
