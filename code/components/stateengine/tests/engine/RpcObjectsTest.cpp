// The objects made on every client: creation ids that wrap past the last one
// and pass over those still live, a joining client's replay in the order
// the objects were made, and a text command's life over a script's turns.

#include "StateTestSupport.h"

#include "stateengine/src/natives/RpcObjects.h"

#include <string>
#include <vector>

namespace
{
net::Buffer Message(uint32_t tag)
{
	net::Buffer message;
	message.Write<uint32_t>(0x11111111);
	message.Write<uint32_t>(tag);
	return message;
}

// The tags of the messages sent to the client, in order.
std::vector<uint32_t> Tags(const ky::ClientRef& client)
{
	std::vector<uint32_t> tags;
	for (const auto& bytes : state_test::SentTo(client, 0x11111111))
	{
		uint32_t tag = 0;
		std::memcpy(&tag, bytes.data() + 4, sizeof(tag));
		tags.push_back(tag);
	}
	return tags;
}

class RpcObjects : public state_test::EngineCase
{
protected:
	uint32_t Make(uint32_t tag)
	{
		return objects.Make([tag](uint32_t) { return Message(tag); });
	}

	ky::RpcObjects objects{ 3 };
};

TEST_F(RpcObjects, IdsWrapAndPassOverTheLiveOnes)
{
	EXPECT_EQ(Make(10), 1u);
	EXPECT_EQ(Make(20), 2u);
	EXPECT_EQ(Make(30), 3u);
	EXPECT_EQ(Make(40), 0u) << "every id is held";
	ASSERT_TRUE(objects.Remove(2, Message(21)));
	EXPECT_FALSE(objects.Remove(2, Message(22))) << "gone";
	EXPECT_EQ(Make(50), 2u);
	ASSERT_TRUE(objects.Remove(1, Message(11)));
	EXPECT_EQ(Make(60), 1u);

	// Made in the order 3, 2, 1; the last call of each native, in the order
	// they were made.
	EXPECT_TRUE(objects.Call(3, 7, Message(31)));
	EXPECT_TRUE(objects.Call(3, 8, Message(32)));
	EXPECT_TRUE(objects.Call(3, 7, Message(33)));
	EXPECT_FALSE(objects.Call(4, 7, Message(41)));
	state_test::ForgetSent(a);
	objects.Join(a);
	EXPECT_EQ(Tags(a), (std::vector<uint32_t>{ 30, 32, 33, 50, 60 }));
}

TEST_F(RpcObjects, ACallReachesEveryJoinedClientOnceAndNoOtherClient)
{
	objects.Join(a);
	uint32_t id = Make(1);
	objects.Call(id, 7, Message(2));
	objects.Join(a);
	objects.Join(b);
	objects.Leave(a.get());
	objects.Call(id, 7, Message(3));
	EXPECT_EQ(Tags(a), (std::vector<uint32_t>{ 1, 2 }));
	EXPECT_EQ(Tags(b), (std::vector<uint32_t>{ 1, 2, 3 }));
}

TEST_F(RpcObjects, ATextCommandLastsForTheTurnThatBeganIt)
{
	objects.Join(a);
	uint32_t id = Make(1);
	const std::string resource = "shop";
	EXPECT_FALSE(objects.BeginText(resource, Message(2)));
	// A nested turn of the same resource (an event it sends itself) ends
	// inside the one that began the command.
	objects.EnteredRuntime(resource);
	EXPECT_EQ(objects.AddText(resource, Message(3)), ky::RpcObjects::TextResult::Done);
	EXPECT_FALSE(objects.LeftRuntime(resource));
	EXPECT_EQ(objects.AddText("other", Message(4)), ky::RpcObjects::TextResult::NoneOpen);
	EXPECT_EQ(objects.EndText(resource, id, 9, Message(5)), ky::RpcObjects::TextResult::Done);
	EXPECT_EQ(Tags(a), (std::vector<uint32_t>{ 1, 2, 3, 5 }));

	state_test::ForgetSent(a);
	objects.BeginText(resource, Message(6));
	EXPECT_TRUE(objects.LeftRuntime(resource)) << "the turn ended with the command open";
	EXPECT_EQ(objects.EndText(resource, id, 9, Message(7)), ky::RpcObjects::TextResult::NoneOpen);
	EXPECT_FALSE(objects.BeginText(resource, Message(8)));
	EXPECT_TRUE(objects.BeginText(resource, Message(9))) << "the open one was dropped";
	EXPECT_EQ(objects.EndText(resource, id + 1, 9, Message(10)), ky::RpcObjects::TextResult::NoObject);
	EXPECT_TRUE(Tags(a).empty());

	// The name is the object's last call of the end's native.
	objects.BeginText(resource, Message(11));
	objects.EndText(resource, id, 9, Message(12));
	state_test::ForgetSent(b);
	objects.Join(b);
	EXPECT_EQ(Tags(b), (std::vector<uint32_t>{ 1, 11, 12 }));
}
}
