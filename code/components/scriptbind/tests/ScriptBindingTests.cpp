/*
 * Tests the binding helpers with the global operator new replaced by one that counts, so that a
 * handler's creation and copy can be shown to leave the count unchanged.
 */
#include "ScriptBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
std::atomic<int> g_allocations;
}

void* operator new(size_t size)
{
	g_allocations.fetch_add(1);
	if (void* p = std::malloc(size))
	{
		return p;
	}
	throw std::bad_alloc();
}

// Memory from the replaced operator new comes from malloc, so both forms of delete must hand it to
// free.
void operator delete(void* p) noexcept
{
	std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
	std::free(p);
}

namespace
{
struct Seen
{
	ky::ScriptContext* context = nullptr;
	void* userData = nullptr;
};

Seen g_seen;

void RecordCall(ky::ScriptContext& context, void* userData)
{
	g_seen.context = &context;
	g_seen.userData = userData;
}

TEST(ScriptBinding, EveryPointerIsSafe)
{
	int value = 0;
	scrBindAddSafePointer(&value);
	EXPECT_TRUE(scrBindIsSafePointer(nullptr));
	EXPECT_TRUE(scrBindIsSafePointer(&value));
	EXPECT_TRUE(scrBindIsSafePointer(reinterpret_cast<void*>(0x10)));
}

TEST(ScriptBinding, StubPassesItsContextAndPointerUnchangedWithoutAllocating)
{
	int marker = 0;
	// Only the creation and the copy may stand between the two readings, as any other allocation
	// in the process would count too.
	int before = g_allocations.load();
	ky::NativeHandler handler = scrBindCreateNativeMethodStub(&RecordCall, &marker);
	ky::NativeHandler copy = handler;
	EXPECT_EQ(g_allocations.load(), before);

	ky::NativeCallContext call{};
	ky::ScriptContext context(call.slots, 0);
	// Called through the copy, which shows that copying carries both pointers along.
	copy(context);
	EXPECT_EQ(g_seen.context, &context);
	EXPECT_EQ(g_seen.userData, &marker);
}
}
