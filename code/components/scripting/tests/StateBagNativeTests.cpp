// The state bag natives on the state bag component of the current manager:
// values travel as msgpack bytes both ways, a missing bag reads as nil and
// refuses writes, and a change handler needs a resource to belong to.

#include "ScriptingTestSupport.h"

#include "StateBagComponent.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <optional>
#include <string>
#include <vector>

namespace ky::test
{
namespace
{
std::string Bytes(const NativeCallContext& call)
{
	return std::string(reinterpret_cast<const char*>(call.slots[0]), size_t(call.slots[1]));
}

bool Flag(const NativeCallContext& call)
{
	return (call.slots[0] & 0xFF) != 0;
}

class StateBagNativeTest : public testing::Test
{
protected:
	void SetUp() override
	{
		m_manager = MakeManager();
		m_bags = StateBagComponent::Create(StateBagRole::Server);
		m_manager->SetComponent(m_bags);
		m_global = m_bags->RegisterStateBag("global", false);
	}

	bool Set(const std::string& bag, const std::string& key, const std::string& value)
	{
		return Flag(CallNative("SET_STATE_BAG_VALUE",
		                       {Slot(bag.c_str()), Slot(key.c_str()), Slot(value.data()), value.size(), Slot(true)}));
	}

	std::string Get(const std::string& bag, const std::string& key)
	{
		return Bytes(CallNative("GET_STATE_BAG_VALUE", {Slot(bag.c_str()), Slot(key.c_str())}));
	}

	bool Has(const std::string& bag, const std::string& key)
	{
		return Flag(CallNative("STATE_BAG_HAS_KEY", {Slot(bag.c_str()), Slot(key.c_str())}));
	}

	std::vector<std::string> Keys(const std::string& bag)
	{
		std::string packed = Bytes(CallNative("GET_STATE_BAG_KEYS", {Slot(bag.c_str())}));
		return msgpack::unpack(packed.data(), packed.size())->as<std::vector<std::string>>();
	}

	fwRefContainer<ResourceManager> m_manager;
	fwRefContainer<StateBagComponent> m_bags;
	std::shared_ptr<StateBag> m_global;
};

TEST_F(StateBagNativeTest, ReadSetTestAndListKeys)
{
	const std::string nil("\xC0", 1);
	struct Step
	{
		const char* what;
		const char* bag;
		const char* key;
		std::optional<std::string> set;  // nothing: read only
		bool setAnswer;
		std::string value;
		bool has;
		std::vector<std::string> keys;
	};
	const Step steps[] = {
		{"a missing key reads as nil", "global", "a", std::nullopt, false, nil, false, {}},
		{"a set key reads back its bytes", "global", "b", std::string("\x92\x01\xA1x"), true, "\x92\x01\xA1x", true, {"b"}},
		{"keys are listed in byte order", "global", "a", std::string("\x07"), true, "\x07", true, {"a", "b"}},
		{"nil erases the key", "global", "b", nil, true, nil, false, {"a"}},
		{"a missing bag refuses the write and reads as nil", "nobag", "a", std::string("\x01"), false, nil, false, {}},
	};
	for (const Step& step : steps)
	{
		if (step.set)
		{
			EXPECT_EQ(Set(step.bag, step.key, *step.set), step.setAnswer) << step.what;
		}
		EXPECT_EQ(Get(step.bag, step.key), step.value) << step.what;
		EXPECT_EQ(Has(step.bag, step.key), step.has) << step.what;
		EXPECT_EQ(Keys(step.bag), step.keys) << step.what;
	}
}

TEST_F(StateBagNativeTest, ScriptChangesReachTheComponentsHandlersWithSourceZero)
{
	std::vector<std::string> seen;
	m_bags->OnStateBagChange.Connect(
	    [&](int source, std::string_view bag, std::string_view key, const msgpack::object& value, bool replicated) {
		    seen.push_back(std::to_string(source) + " " + std::string(bag) + " " + std::string(key) + " " +
		                   std::to_string(value.as<int>()) + (replicated ? " replicated" : ""));
		    return true;
	    });
	ASSERT_TRUE(Set("global", "k", "\x05"));
	EXPECT_EQ(seen, std::vector<std::string>{"0 global k 5 replicated"});
}

TEST_F(StateBagNativeTest, AChangeHandlerOutsideAResourceIsRefused)
{
	const std::string reference = "res:1:1";
	auto call = CallNative("ADD_STATE_BAG_CHANGE_HANDLER", {Slot("k"), Slot("global"), Slot(reference.c_str())});
	EXPECT_EQ(int32_t(call.slots[0]), -1);
	// An unknown handle, and -1 itself, do nothing.
	CallNative("REMOVE_STATE_BAG_CHANGE_HANDLER", {Slot(int32_t(-1))});
	CallNative("REMOVE_STATE_BAG_CHANGE_HANDLER", {Slot(int32_t(12345))});
	EXPECT_TRUE(Set("global", "k", "\x01"));
}
}
}
