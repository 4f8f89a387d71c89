// Reference counting, events, component ids, the instance registry and the
// shared text utilities.

#include "ComponentId.h"
#include "NameHash.h"
#include "Registry.h"
#include "Utils.h"
#include "fwEvent.h"
#include "fwRefCountable.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <string>
#include <vector>

namespace
{
// Checks the small building blocks the rest of the runtime rests on: reference counts, events,
// component ids, the instance registry and text helpers. The counted type here reports its
// destruction through a caller's integer, which must outlive it. Most tests compare returned
// values directly or row by row from a table. Failures that end the process are run as death
// tests.
struct Counted : fwRefCountable
{
	explicit Counted(int* destroyed) : destroyed(destroyed) {}
	~Counted() override { ++*destroyed; }
	int* destroyed;
};
}

TEST(RefCounting, LastHolderDestroysExactlyOnce)
{
	int destroyed = 0;
	{
		fwRefContainer<Counted> first(new Counted(&destroyed));
		fwRefContainer<Counted> second = first;
		EXPECT_EQ(first->GetRefCount(), 2);
		first = first; // self-assignment keeps the object
		EXPECT_EQ(second->GetRefCount(), 2);
	}
	EXPECT_EQ(destroyed, 1);
}

TEST(RefCounting, ReleaseWithoutReferenceDestroys)
{
	int destroyed = 0;
	auto* object = new Counted(&destroyed);
	// A new object starts without a reference, so a lone Release destroys it and returns true.
	EXPECT_TRUE(object->Release());
	EXPECT_EQ(destroyed, 1);
}

TEST(Events, HandlersRunByOrderThenConnectionOrder)
{
	fwEvent<std::vector<int>&> event;
	// Lower orders run first whatever the order of connection, and equal orders keep it: 5 was
	// connected before 51, both at order 5. The -1 is connected last but runs first because its
	// order is the smallest int.
	event.Connect([](std::vector<int>& seen) { seen.push_back(0); }, 0);
	event.Connect([](std::vector<int>& seen) { seen.push_back(10); }, 10);
	event.Connect([](std::vector<int>& seen) { seen.push_back(5); }, 5);
	event.Connect([](std::vector<int>& seen) { seen.push_back(51); }, 5);
	event.Connect([](std::vector<int>& seen) { seen.push_back(-1); }, std::numeric_limits<int>::min());

	std::vector<int> seen;
	EXPECT_TRUE(event(seen));
	EXPECT_EQ(seen, (std::vector<int>{-1, 0, 5, 51, 10}));
}

TEST(Events, FalseStopsTheChain)
{
	fwEvent<> event;
	int calls = 0;
	event.Connect([&] { ++calls; return true; });
	// The second handler's false ends the run, so the third never counts and `calls` stays at 2.
	event.Connect([&] { ++calls; return false; });
	event.Connect([&] { ++calls; return true; });
	EXPECT_FALSE(event());
	EXPECT_EQ(calls, 2);

	fwEvent<> empty;
	// With no handler nobody objects, so the result is true.
	EXPECT_TRUE(empty());
}

TEST(Events, EmptyCallableIsNotConnectedAndTakesNoCookie)
{
	fwEvent<> event;
	std::function<void()> nothing;
	// UINT64_MAX stands for "not connected". The next two cookies are 0 and 1, so the refused call
	// used none up.
	EXPECT_EQ(event.Connect(nothing), UINT64_MAX);
	EXPECT_EQ(event.Connect([] {}), 0u);
	EXPECT_EQ(event.Connect([] {}), 1u);
	EXPECT_TRUE(event());
}

TEST(ComponentIds, ParseAndPrint)
{
	struct Case
	{
		const char* text;
		size_t parts;
		std::array<int, 4> versions;
		const char* printed;
	};
	// Empty parts count: `a::b` and `a:b:` both have three. Missing version numbers become 0,
	// reading stops at a part that is not a number, and a fifth number is dropped. Without the
	// closing bracket the version is ignored altogether.
	const Case cases[] = {
		{"ostra:server:impl[0.1.0]", 3, {0, 1, 0, 0}, "ostra:server:impl[0.1.0.0]"},
		{"vfs:core", 2, {0, 0, 0, 0}, "vfs:core[0.0.0.0]"},
		{"ky[2]", 1, {2, 0, 0, 0}, "ky[2.0.0.0]"},
		{"a::b", 3, {0, 0, 0, 0}, "a::b[0.0.0.0]"},
		{"a:b:", 3, {0, 0, 0, 0}, "a:b:[0.0.0.0]"},
		{"ky[2.x]", 1, {2, 0, 0, 0}, "ky[2.0.0.0]"},
		{"a:b[1.2.3.4.5]", 2, {1, 2, 3, 4}, "a:b[1.2.3.4]"},
		{"ky[2", 1, {0, 0, 0, 0}, "ky[0.0.0.0]"},
		{"", 1, {0, 0, 0, 0}, "[0.0.0.0]"},
	};
	for (const auto& c : cases)
	{
		auto id = ComponentId::Parse(c.text);
		EXPECT_EQ(id.GetParts().size(), c.parts) << c.text;
		EXPECT_EQ(id.GetVersions(), c.versions) << c.text;
		EXPECT_EQ(id.GetString(), c.printed) << c.text;
	}
	// An index past the last part gives an empty string.
	EXPECT_EQ(ComponentId::Parse("a:b").GetCategory(7), "");
	// A part is cut at 255 characters.
	EXPECT_EQ(ComponentId::Parse(std::string(400, 'x')).GetCategory().size(), 255u);
}

TEST(ComponentIds, Matching)
{
	struct Case
	{
		const char* required;
		const char* provided;
		bool matches;
	};
	const Case cases[] = {
		{"ostra:server", "ostra:server:main", true},
		{"ostra:server", "ostra:serverx", false},
		{"ostra:server:main", "ostra:server", false},
		{"net:base[0.2]", "net:base[0.1.0]", false},
		{"net:base[0.2]", "net:base[0.2.0.1]", true},
		{"ky[2]", "ky[2]", true},
		{"ky[2]", "ky[3.1]", true},
		{"ky[2]", "ky[1.9]", false},
		{"alpha", "alpha:beta", true},
		{"Alpha", "alpha", false},
	};
	for (const auto& c : cases)
	{
		EXPECT_EQ(ComponentId::Parse(c.required).IsMatchedBy(ComponentId::Parse(c.provided)), c.matches)
			<< c.required << " by " << c.provided;
	}
}

namespace registrytest
{
struct ServiceA
{
	int value;
};
struct ServiceB
{
};
}
// Both types get a registry name, but ServiceB is never given an object, which the death test
// below relies on.
DECLARE_INSTANCE_TYPE(registrytest::ServiceA)
DECLARE_INSTANCE_TYPE(registrytest::ServiceB)

TEST(InstanceRegistry, NamesShareIdsAndFirstFetchIsCached)
{
	auto* registry = CoreGetComponentRegistry();
	size_t id = registry->RegisterComponent("vfs::Manager");
	EXPECT_EQ(registry->RegisterComponent("vfs::Manager"), id);
	size_t size = registry->GetSize();
	// Ids are handed out in sequence, so a new name gets the size from before the call.
	EXPECT_EQ(registry->RegisterComponent("test::BrandNewName"), size);

	registrytest::ServiceA a{1};
	registrytest::ServiceA b{2};
	Instance<registrytest::ServiceA>::Set(&a);
	// This fetch fills the cache and so has to come before the second Set.
	EXPECT_EQ(Instance<registrytest::ServiceA>::Get()->value, 1);
	Instance<registrytest::ServiceA>::Set(&b);
	EXPECT_EQ(Instance<registrytest::ServiceA>::Get()->value, 1) << "a library keeps the object it fetched first";
	// The registry slot itself does hold the newer object; only the cached pointer is old.
	EXPECT_EQ(CoreGetGlobalInstanceRegistry()->GetSlot(Instance<registrytest::ServiceA>::GetId()), &b);
}

TEST(InstanceRegistryDeathTest, MissingServiceIsFatal)
{
	EXPECT_EXIT(Instance<registrytest::ServiceB>::Get(), ::testing::ExitedWithCode(1), "instance != nullptr");
}

TEST(Utilities, VaRotatesEightSlots)
{
	// The returned pointer refers to one of eight slots used in turn. It stays good through seven
	// more calls, and the ninth call writes over it.
	const char* first = va("%d", 1);
	for (int i = 2; i <= 8; ++i)
	{
		va("%d", i);
	}
	EXPECT_STREQ(first, "1");
	const char* ninth = va("%d", 9);
	EXPECT_EQ(ninth, first);
	EXPECT_STREQ(first, "9");
	// 32767 characters are the longest result that fits; the death test below uses one more.
	EXPECT_EQ(std::string(va("%s", std::string(32767, 'x'))).size(), 32767u);
}

TEST(UtilitiesDeathTest, VaPastItsLimitIsFatal)
{
	EXPECT_EXIT(va("%s", std::string(32768, 'x')), ::testing::ExitedWithCode(1), "Exceeded buffer length in va\\(\\)!");
}

TEST(Utilities, TextConversions)
{
	// 0xC3 opens a two-byte sequence, but 0x28 cannot continue it. The lead byte becomes U+FFFD
	// and 0x28 is read again as "(".
	EXPECT_EQ(ToWide("\xC3\x28"), (std::u16string{0xFFFD, u'('}));
	EXPECT_EQ(ToWide(""), u"");
	EXPECT_EQ(ToWide("\xF0\x9F\x98\x80"), (std::u16string{0xD83D, 0xDE00}));
	// A lone low surrogate is written as three bytes, whereas a high one at the end of the text is
	// dropped.
	EXPECT_EQ(ToNarrow(std::u16string{0xDC00}), "\xED\xB0\x80");
	EXPECT_EQ(ToNarrow(std::u16string{u'a', 0xD800}), "a");
	EXPECT_EQ(ToNarrow(std::u16string{0xD83D, 0xDE00}), "\xF0\x9F\x98\x80");
}

TEST(Utilities, ExecutableDirectoryEndsWithSeparator)
{
	auto directory = GetExecutableDirectory();
	EXPECT_EQ(directory, GetExecutableDirectory());
	ASSERT_FALSE(directory.empty());
	// Callers can append a file name without adding a separator.
	EXPECT_EQ(directory.back(), '/');
}

TEST(Utilities, InterfaceHashFoldsCase)
{
	EXPECT_EQ(ky::HashName("RunnableComponent", ky::NameCase::FoldAscii), ky::HashName("runnablecomponent", ky::NameCase::FoldAscii));
	EXPECT_NE(ky::HashName("RunnableComponent", ky::NameCase::AsWritten), ky::HashName("runnablecomponent", ky::NameCase::AsWritten));
}
