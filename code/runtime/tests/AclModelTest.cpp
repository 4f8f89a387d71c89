// The access-control decision: prefix coverage, deny beats allow, no entry
// means deny, inheritance, `builtin.everyone`, case-insensitive names, the
// thread's principal stack, and checks running while the tables change.

#include "se/Security.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using se::AccessType;
using se::Object;
using se::Principal;

// Each case gets a context of its own that starts without entries, so nothing carries over between
// cases or from the context that seGetCurrentContext returns.
class AccessModel : public ::testing::Test
{
protected:
	void SetUp() override { seCreateContext(&context); }

	void Allow(const std::string& principal, const std::string& object)
	{
		context->AddAccessControlEntry(Principal{principal}, Object{object}, AccessType::Allow);
	}

	void Deny(const std::string& principal, const std::string& object)
	{
		context->AddAccessControlEntry(Principal{principal}, Object{object}, AccessType::Deny);
	}

	void Inherit(const std::string& child, const std::string& parent)
	{
		context->AddPrincipalInheritance(Principal{child}, Principal{parent});
	}

	// Names the principal outright. The overload of CheckPrivilege that takes only an object asks
	// about the thread's principal stack instead, and the later cases call it directly.
	bool May(const std::string& principal, const std::string& object)
	{
		return context->CheckPrivilege(Principal{principal}, Object{object});
	}

	fwRefContainer<se::Context> context;
};

// Runs without the fixture because it reads the entries already present in the current context.
// "command.quit" is covered by an entry on "command", but "commands" has no dot to cut at and so
// stays a different name.
TEST(DefaultAccess, OnlyTheConsoleMayUseCommands)
{
	se::Context* defaults = seGetCurrentContext();
	EXPECT_TRUE(defaults->CheckPrivilege(Principal{"system.console"}, Object{"command.quit"}));
	EXPECT_TRUE(defaults->CheckPrivilege(Principal{"SYSTEM.Console"}, Object{"command"}));
	EXPECT_FALSE(defaults->CheckPrivilege(Principal{"builtin.everyone"}, Object{"command.quit"}));
	EXPECT_FALSE(defaults->CheckPrivilege(Principal{"player.1"}, Object{"command.quit"}));
	EXPECT_FALSE(defaults->CheckPrivilege(Principal{"system.console"}, Object{"commands"}));
	EXPECT_FALSE(defaults->CheckPrivilege(Principal{"system.console"}, Object{"resource.x"}));
}

TEST_F(AccessModel, NoEntryMeansDeny)
{
	EXPECT_FALSE(May("anyone", "anything"));
}

// A name is looked up whole and then cut back at its dots: "command.a.b.c", "command.a.b",
// "command.a", "command". "commander" has no dot, so it never becomes "command". The player holds
// no entry itself and gets the allow through its group.
TEST_F(AccessModel, EntryOnAPrefixCoversLongerNames)
{
	Allow("group.admin", "command");
	Inherit("player.1", "group.admin");
	EXPECT_TRUE(May("player.1", "command.help"));
	EXPECT_TRUE(May("player.1", "command.a.b.c"));
	EXPECT_FALSE(May("player.1", "commander"));
}

// The deny covers "command.help" and all names below it, even though the allow on "command" also
// matches them. "command.quit" is cut to "command" without passing the denied name, so only the
// allow applies.
TEST_F(AccessModel, DenyBeatsABroaderAllow)
{
	Allow("group.admin", "command");
	Inherit("player.1", "group.admin");
	Deny("player.1", "command.help");
	EXPECT_FALSE(May("player.1", "command.help"));
	EXPECT_FALSE(May("player.1", "command.help.more"));
	EXPECT_TRUE(May("player.1", "command.quit"));
}

// The longer name gets no precedence: one deny anywhere along the chain settles the check. Here
// "command.help" is allowed to the player directly, yet cutting it to "command" meets the deny
// that everyone carries.
TEST_F(AccessModel, DenyOnABroaderNameBeatsAMoreSpecificAllow)
{
	Allow("player.1", "command.help");
	Deny("builtin.everyone", "command");
	EXPECT_FALSE(May("player.1", "command.help"));
	EXPECT_FALSE(May("system.console", "command.quit"));
}

// No inheritance links player.7 to builtin.everyone; the check adds that principal by itself.
TEST_F(AccessModel, EveryoneTakesPartInEveryCheck)
{
	Allow("builtin.everyone", "command.help");
	EXPECT_TRUE(May("player.7", "command.help"));
	EXPECT_FALSE(May("player.7", "command.quit"));
}

// With p under g and g under p, a walk that followed parents blindly would not end. It has to stop
// at principals already met and still collect the entries of both.
TEST_F(AccessModel, InheritanceCyclesEndAndSeeBothSides)
{
	Inherit("p", "g");
	Inherit("g", "p");
	Allow("p", "object.p");
	Allow("g", "object.g");
	EXPECT_TRUE(May("p", "object.g"));
	EXPECT_TRUE(May("g", "object.p"));
}

// For player.1 the check adds builtin.everyone but not its parents, so group.hidden stays out of
// reach. Asking about builtin.everyone itself walks its parents like those of any other principal.
TEST_F(AccessModel, ParentsOfEveryoneAreFollowedOnlyWhenEveryoneIsTested)
{
	Inherit("builtin.everyone", "group.hidden");
	Allow("group.hidden", "secret");
	EXPECT_FALSE(May("player.1", "secret"));
	EXPECT_TRUE(May("builtin.everyone", "secret"));
}

TEST_F(AccessModel, NamesMatchWithoutRegardToCase)
{
	Allow("Group.Admin", "Command.Help");
	Inherit("PLAYER.1", "group.admin");
	EXPECT_TRUE(May("player.1", "COMMAND.HELP"));
}

// The chain of "a..b" is "a..b", "a.", "a". The empty part between the dots is kept, which is why
// an entry on "a." matches; collapsing double dots would lose it.
TEST_F(AccessModel, ObjectChainCutsAtEachDot)
{
	Allow("p", "a.");
	EXPECT_TRUE(May("p", "a..b"));
	Allow("q", "single");
	EXPECT_TRUE(May("q", "single"));
	EXPECT_FALSE(May("q", "single2"));
}

TEST_F(AccessModel, OnlyAllowAndDenyTakePart)
{
	// Added while no allow exists, this shows that an unlisted type grants nothing. The value 7
	// below is added after the allow and shows that such a type refuses nothing either.
	context->AddAccessControlEntry(Principal{"p"}, Object{"o"}, static_cast<AccessType>(1));
	EXPECT_FALSE(May("p", "o"));
	Allow("p", "o");
	context->AddAccessControlEntry(Principal{"p"}, Object{"o"}, static_cast<AccessType>(7));
	EXPECT_TRUE(May("p", "o"));
}

// The two denies differ only in case and count as copies of one entry, so a single removal takes
// both. If one stayed behind it would still beat the allow, and the last check would fail.
TEST_F(AccessModel, RemovingAnEntryRemovesEveryCopyOfThatTypeOnly)
{
	Deny("p", "o");
	Deny("P", "O");
	Allow("p", "o");
	context->RemoveAccessControlEntry(Principal{"p"}, Object{"o"}, AccessType::Deny);
	std::vector<AccessType> left;
	context->ForAllAccessControlEntries([&](const Principal&, const Object&, AccessType type) { left.push_back(type); });
	EXPECT_EQ(left, std::vector<AccessType>{AccessType::Allow});
	EXPECT_TRUE(May("p", "o"));
}

// The pair is the key, compared without regard to case: removing C under G1 must leave c under g2.
TEST_F(AccessModel, RemovingAnInheritanceNeedsChildAndParent)
{
	Inherit("c", "g1");
	Inherit("c", "g2");
	context->RemovePrincipalInheritance(Principal{"C"}, Principal{"G1"});
	std::vector<std::string> parents;
	context->ForAllPrincipalInheritances(
		[&](const Principal&, const Principal& parent) { parents.push_back(parent.identifier); });
	EXPECT_EQ(parents, std::vector<std::string>{"g2"});
}

TEST_F(AccessModel, ResetEmptiesBothTables)
{
	Allow("p", "o");
	Inherit("c", "p");
	context->Reset();
	EXPECT_FALSE(May("p", "o"));
	int pairs = 0;
	context->ForAllPrincipalInheritances([&](const Principal&, const Principal&) { ++pairs; });
	EXPECT_EQ(pairs, 0);
}

// Nothing has been pushed on this thread, so the check falls back to builtin.everyone. The entry
// for system.console does not help, since that principal is not on the stack.
TEST_F(AccessModel, EmptyStackChecksForEveryoneAlone)
{
	Allow("builtin.everyone", "public");
	Allow("system.console", "private");
	EXPECT_TRUE(context->CheckPrivilege(Object{"public"}));
	EXPECT_FALSE(context->CheckPrivilege(Object{"private"}));
}

// The allow belongs to the outer principal only; the inner one neither needs it nor hides it.
TEST_F(AccessModel, AnyPrincipalOnTheStackMayAllow)
{
	Allow("resource.a", "thing");
	se::ScopedPrincipal outer(Principal{"resource.a"});
	se::ScopedPrincipal inner(Principal{"player.1"});
	EXPECT_TRUE(context->CheckPrivilege(Object{"thing"}));
	{
		// Hides the principals pushed before it until the block ends. One pushed after it counts
		// again, and leaving the block undoes both in reverse order, so the outer pair is back for
		// the last check.
		se::ScopedPrincipalReset reset;
		EXPECT_FALSE(context->CheckPrivilege(Object{"thing"}));
		se::ScopedPrincipal other(Principal{"resource.a"});
		EXPECT_TRUE(context->CheckPrivilege(Object{"thing"}));
	}
	EXPECT_TRUE(context->CheckPrivilege(Object{"thing"}));
}

// Offers its names in a fixed order and stops as soon as the callback returns true, which lets a
// test see how far a check had to go.
class PlayerSource final : public se::PrincipalSource
{
public:
	void GetPrincipals(const std::function<bool(const Principal&)>& iterator) override
	{
		for (const char* name : {"player.3", "identifier.license:abc", "identifier.ip:127.0.0.1"})
		{
			// Counted before the callback runs, so the name that ends the walk is included.
			++offered;
			if (iterator(Principal{name}))
			{
				return;
			}
		}
	}

	int offered = 0;
};

TEST_F(AccessModel, SourceIsAllowedWhenAnyOfItsPrincipalsIs)
{
	// The second of the three names is the allowed one, so the expected count is 2: one miss, then
	// the hit.
	Allow("identifier.license:abc", "vip");
	PlayerSource player;
	// Holds a pointer to the source, so the source is declared first and outlives the scope.
	se::ScopedPrincipalSource scope(&player);
	EXPECT_TRUE(context->CheckPrivilege(Object{"vip"}));
	// Has to come before the next check, which walks the same source and raises the count further.
	EXPECT_EQ(player.offered, 2) << "the source stops at the first allowed principal";
	EXPECT_FALSE(context->CheckPrivilege(Object{"other"}));
}

TEST_F(AccessModel, CurrentContextIsPerThread)
{
	Allow("p", "only.here");
	// Kept so that it can be made current again at the end. The fixture's context goes away with
	// the case, and the DefaultAccess test relies on the original one.
	se::Context* before = seGetCurrentContext();
	context->MakeCurrent();
	EXPECT_EQ(seGetCurrentContext(), context.GetRef());
	// A thread started after MakeCurrent still sees the earlier context, so the change applies to
	// the calling thread alone.
	std::thread([&] { EXPECT_EQ(seGetCurrentContext(), before); }).join();
	before->MakeCurrent();
}

// The entry on "stable" is not touched by the writer, so each check must succeed whatever else is
// changing. A single refusal means a reader saw the tables in the middle of a change.
TEST_F(AccessModel, ChecksOnOtherThreadsNeverSeeAHalfChangedTable)
{
	Allow("builtin.everyone", "stable");
	constexpr int kChanges = 5000;
	std::atomic<bool> writerDone{false};
	std::atomic<int> wrong{0};
	std::vector<std::thread> checkers;
	for (int i = 0; i < 4; ++i)
	{
		checkers.emplace_back([&] {
			// Bounded: a checker stops with the writer or after its own budget.
			for (int n = 0; n < 200000 && !writerDone; ++n)
			{
				if (!context->CheckPrivilege(Principal{"player.1"}, Object{"stable.thing"}))
				{
					// Only counted here; the main thread tests the total after all checkers have
					// been joined.
					++wrong;
				}
				std::this_thread::yield();
			}
		});
	}
	for (int i = 0; i < kChanges; ++i)
	{
		// The 64 group names repeat while objects and players are new each round, so the tables
		// keep growing. Every third allow is taken out again: i = 3 loses object.3, while i = 4
		// keeps object.4 and reaches it through group.4.
		std::string principal = "group." + std::to_string(i % 64);
		std::string object = "object." + std::to_string(i);
		Allow(principal, object);
		Inherit("player." + std::to_string(i), principal);
		if (i % 3 == 0)
		{
			context->RemoveAccessControlEntry(Principal{principal}, Object{object}, AccessType::Allow);
		}
	}
	// Set before the joins, so that the checkers stop early instead of using up their budget.
	writerDone = true;
	for (auto& checker : checkers)
	{
		checker.join();
	}
	EXPECT_EQ(wrong, 0);
	EXPECT_TRUE(May("player.4", "object.4"));
	EXPECT_FALSE(May("player.3", "object.3")) << "removed again";
}
}
