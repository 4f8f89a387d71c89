// The RPC natives description: fixture files for the format's edges, the
// natives left out for missing or mistyped keys and for texts outside the
// tables.

#include "RpcConfiguration.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
using ArgumentType = RpcConfiguration::ArgumentType;
using RpcType = RpcConfiguration::RpcType;

std::shared_ptr<RpcConfiguration> LoadFixture(const std::string& name)
{
	return RpcConfiguration::Load(std::string(RPC_FIXTURE_DIR) + "/" + name);
}

std::vector<std::string> Names(const RpcConfiguration& configuration)
{
	std::vector<std::string> names;
	for (const auto& native : configuration.GetNatives())
	{
		names.push_back(native->name);
	}
	return names;
}
}

TEST(RpcConfiguration, ReadsEveryFieldAndKeepsFileOrder)
{
	for (const char* file : {"natives.json", "bom.json"})
	{
		auto configuration = LoadFixture(file);
		ASSERT_TRUE(configuration) << file;
		const auto& natives = configuration->GetNatives();
		ASSERT_EQ(natives.size(), 5u) << file;

		const auto& thing = *natives[0];
		EXPECT_EQ(thing.name, "SET_THING");
		EXPECT_EQ(thing.hash, 6699u);
		EXPECT_EQ(thing.type, RpcType::Ctx);
		EXPECT_EQ(thing.ctxType, ArgumentType::Player);
		EXPECT_EQ(thing.ctxIdx, 1);
		ASSERT_EQ(thing.args.size(), 3u);
		EXPECT_EQ(thing.args[0].type, ArgumentType::Int);
		EXPECT_EQ(thing.args[1].type, ArgumentType::Int);
		EXPECT_FALSE(thing.args[0].translate);
		EXPECT_TRUE(thing.args[1].translate);
		EXPECT_EQ(thing.args[2].type, ArgumentType::CharPtr);
		ASSERT_TRUE(thing.getter);
		EXPECT_EQ(thing.getter->name, "GET_THING");
		EXPECT_EQ(thing.getter->returnType, ArgumentType::Vector3);
		EXPECT_EQ(thing.getter->returnArgStart, 2);
		EXPECT_FALSE(thing.creates);

		const auto& move = *natives[1];
		EXPECT_EQ(move.hash, 0u);
		EXPECT_EQ(move.type, RpcType::Entity);
		EXPECT_FALSE(move.getter);
		EXPECT_EQ(move.args[0].type, ArgumentType::Entity);
		EXPECT_EQ(move.args[1].type, ArgumentType::Float);
		EXPECT_EQ(move.args[2].type, ArgumentType::Bool);

		const auto& object = *natives[2];
		EXPECT_EQ(object.name, "MOVE_ENTITY");
		EXPECT_EQ(object.hash, UINT64_MAX);
		EXPECT_EQ(object.type, RpcType::Object);
		EXPECT_EQ(object.args[0].type, ArgumentType::Hash);
		EXPECT_EQ(object.args[1].type, ArgumentType::ObjRef);
		EXPECT_EQ(object.args[2].type, ArgumentType::ObjDel);
		EXPECT_TRUE(object.creates) << "as the key says";

		// Without the key the name tells; the key wins over the name.
		EXPECT_TRUE(natives[3]->creates);
		EXPECT_FALSE(natives[4]->creates);
	}
}

TEST(RpcConfiguration, FilesThatAreNotADescription)
{
	struct Case
	{
		const char* file;
		bool loaded;
		std::vector<std::string> names;
	};
	const Case cases[] = {
	    {"empty_array.json", true, {}},
	    {"not_array.json", true, {}},
	    {"mixed_elements.json", true, {"KEPT"}},
	    {"empty.json", false, {}},
	    {"trailing_comma.json", false, {}},
	    {"comment.json", false, {}},
	    {"does_not_exist.json", false, {}},
	};
	for (const Case& c : cases)
	{
		auto configuration = LoadFixture(c.file);
		EXPECT_EQ(bool(configuration), c.loaded) << c.file;
		if (configuration)
		{
			EXPECT_EQ(Names(*configuration), c.names) << c.file;
		}
	}
}

TEST(RpcConfiguration, NativesWithMissingOrMistypedKeysAreLeftOutByName)
{
	ky::test::TakeResourcesOutput();
	auto configuration = LoadFixture("missing_keys.json");
	ASSERT_TRUE(configuration);
	EXPECT_EQ(Names(*configuration), std::vector<std::string>{"KEPT"});
	std::string output = ky::test::TakeResourcesOutput();
	for (const char* expected :
	     {"#0 skipped: \"name\"", "NO_ARGS skipped: \"args\" is missing or not an array",
	      "ARGS_NOT_ARRAY skipped: \"args\"", "IDX_AS_STRING skipped: \"ctx.idx\" is missing or not a 32-bit integer",
	      "NO_CTX skipped: \"ctx\"", "ARG_WITHOUT_TYPE skipped: \"args[0].type\"",
	      "GETTER_WITHOUT_START skipped: \"getter.returnArgStart\"", "HASH_AS_NUMBER skipped: \"hash\"",
	      "IDX_TOO_WIDE skipped: \"ctx.idx\""})
	{
		EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
	}
}

TEST(RpcConfiguration, NativesWithTextsOutsideTheTablesAreLeftOutByName)
{
	ky::test::TakeResourcesOutput();
	auto configuration = LoadFixture("unknown_texts.json");
	ASSERT_TRUE(configuration);
	EXPECT_EQ(Names(*configuration), (std::vector<std::string>{"NAMED", "BEGUN"}));
	EXPECT_EQ(configuration->GetNatives()[0]->textCommand, RpcConfiguration::TextCommand::End);
	EXPECT_EQ(configuration->GetNatives()[1]->textCommand, RpcConfiguration::TextCommand::Begin);
	std::string output = ky::test::TakeResourcesOutput();
	for (const char* expected :
	     {"TYPE_ENTITY skipped: \"type\" is \"Entity\", which this server does not know.",
	      "ARG_BOOL skipped: \"args[0].type\" is \"bool\"", "RETURN_VECTOR3 skipped: \"getter.returnType\" is \"vector3\"",
	      "CTX_PLAYER skipped: \"ctx.type\" is \"player\"", "TEXT_LATER skipped: \"textCommand\" is \"later\"",
	      "TEXT_NUMBER skipped: \"textCommand\" is missing or not a string"})
	{
		EXPECT_NE(output.find(expected), std::string::npos) << expected << "\n" << output;
	}
}
