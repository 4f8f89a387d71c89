// The object model's reference counting and interface queries, with objects
// made in the script host library and in this test program.

#include "MemoryScriptBuffer.h"
#include "ScriptInterfaces.h"

#include <gtest/gtest.h>

namespace
{
// Each interface derives from kyIBase on its own, so a class that has several of them holds
// several bases at different addresses. The pointer checks below rely on that.
class IFirst : public kyIBase
{
public:
	virtual int First() = 0;
};
class ISecond : public kyIBase
{
public:
	virtual int Second() = 0;
};
class IThird : public kyIBase
{
public:
	virtual int Third() = 0;
};
class IFourth : public kyIBase
{
public:
	virtual int Fourth() = 0;
};
// It has an id but is not among the interfaces of FourFaces, so a query for it must fail.
class IUnused : public kyIBase
{
};
}

// The ids differ only in their last digit, so a comparison that stopped early would mix them up.
KY_INTERFACE_ID(IFirst, "00000001-0000-0000-0000-000000000001")
KY_INTERFACE_ID(ISecond, "00000001-0000-0000-0000-000000000002")
KY_INTERFACE_ID(IThird, "00000001-0000-0000-0000-000000000003")
KY_INTERFACE_ID(IFourth, "00000001-0000-0000-0000-000000000004")
KY_INTERFACE_ID(IUnused, "00000001-0000-0000-0000-000000000005")

namespace
{
// Counts destructor runs for the whole program. A test that reads it sets it to zero first.
int g_destroyed;

class FourFaces : public ky::OMClass<FourFaces, IFirst, ISecond, IThird, IFourth>
{
public:
	~FourFaces() override { ++g_destroyed; }
	int First() override { return 1; }
	int Second() override { return 2; }
	int Third() override { return 3; }
	int Fourth() override { return 4; }
};

TEST(ObjectModel, QueryOfTheSecondInterfaceGivesThatFaceAndAReference)
{
	auto first = ky::MakeNew<FourFaces, IFirst>();
	void* raw = nullptr;
	ASSERT_EQ(first->QueryInterface(om::IidOf<ISecond>(), &raw), KY_S_OK);
	// A cast from void* adjusts nothing, so it is right only if the query already gave the address
	// of the ISecond part.
	auto* second = static_cast<ISecond*>(raw);
	EXPECT_EQ(second->Second(), 2);
	EXPECT_EQ(static_cast<void*>(second), static_cast<void*>(static_cast<ISecond*>(static_cast<FourFaces*>(first.GetRef()))));

	// Two references now: the pointer's and the query's.
	EXPECT_EQ(second->AddRef(), 3u);
	// The count goes 3, 2, 1. Both calls answer 0 because the smart pointer still holds the last
	// reference and frees the object at the end of the scope.
	EXPECT_EQ(second->Release(), 0u);
	EXPECT_EQ(second->Release(), 0u);
}

TEST(ObjectModel, BaseIdAnswersTheFirstInterfaceAndUnknownIdsLeaveTheOutValue)
{
	auto fourth = ky::MakeNew<FourFaces, IFourth>();
	void* raw = nullptr;
	// FourFaces has four kyIBase parts, so the base id alone is ambiguous. The answer is the
	// IFirst part, which is why the void pointer may be cast to IFirst.
	ASSERT_EQ(fourth->QueryInterface(om::IidOf<kyIBase>(), &raw), KY_S_OK);
	EXPECT_EQ(static_cast<IFirst*>(raw)->First(), 1);
	static_cast<IFirst*>(raw)->Release();

	// The address of raw is a marker that is not null and must survive the refused query.
	void* untouched = &raw;
	EXPECT_EQ(fourth->QueryInterface(om::IidOf<IUnused>(), &untouched), KY_E_NOINTERFACE);
	EXPECT_EQ(untouched, &raw);
}

TEST(ObjectModel, LastReleaseAnswersOneAndDestroysOnce)
{
	g_destroyed = 0;
	// Detach gives up the pointer without releasing it, so from here the test alone owns the
	// single reference and counts by hand.
	IThird* third = ky::MakeNew<FourFaces, IThird>().Detach();
	EXPECT_EQ(third->AddRef(), 2u);
	EXPECT_EQ(third->Release(), 0u);
	EXPECT_EQ(g_destroyed, 0);
	EXPECT_EQ(third->Release(), 1u);
	EXPECT_EQ(g_destroyed, 1);
}

TEST(ObjectModel, ObjectMadeInAnotherLibraryIsCountedAndFreedHere)
{
	const char bytes[] = {1, 2, 3};
	auto buffer = ky::MakeMemoryScriptBuffer(bytes, sizeof(bytes));
	ASSERT_TRUE(buffer);

	ky::OMPtr<IScriptBuffer> copy = buffer;
	ky::OMPtr<kyIBase> base;
	// The query adds a third holder beside buffer and copy.
	ASSERT_EQ(buffer.As(&base), KY_S_OK);
	EXPECT_EQ(static_cast<void*>(base.GetRef()), static_cast<void*>(buffer.GetRef()));
	EXPECT_EQ(buffer->GetLength(), 3u);
	EXPECT_EQ(buffer->GetBytes()[2], 3);

	// Every holder lets go; the last Release, in this program, frees the
	// library's object (checked by the sanitizer build).
	buffer.reset();
	base.reset();
	// Detach passes on the remaining reference, and the answer 1 confirms that no other holder was
	// left.
	EXPECT_EQ(copy.Detach()->Release(), 1u);
}

TEST(ObjectModel, GuidLiteralFollowsTheWindowsLayout)
{
	// The first three groups are read as numbers, while the last two are eight bytes in the order
	// they are written, so 8296 gives 0x82, 0x96. Being constexpr, the parse must also work at
	// compile time.
	constexpr guid_t id = om::GuidLiteral("67b28af1-aaf9-4368-8296-f93afc7bde96");
	EXPECT_EQ(id.data1, 0x67b28af1u);
	EXPECT_EQ(id.data2, 0xaaf9u);
	EXPECT_EQ(id.data3, 0x4368u);
	const uint8_t tail[8] = {0x82, 0x96, 0xf9, 0x3a, 0xfc, 0x7b, 0xde, 0x96};
	EXPECT_EQ(std::memcmp(id.data4, tail, 8), 0);
}
}
