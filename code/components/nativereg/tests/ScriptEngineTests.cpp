#include "NativeHash.h"
#include "ScriptEngine.h"

#include "ComponentLibrary.h"

#include <gtest/gtest.h>


#include <thread>

namespace
{
uint64_t CallNative(uint64_t hash, ky::NativeCallContext& call)
{
	auto handler = ky::ScriptEngine::GetNativeHandler(hash);
	EXPECT_TRUE(handler.has_value());
	ky::ScriptContext context(call.slots, call.numArguments);
	(*handler)(context);
	call.numResults = context.GetResultCount();
	call.numArguments = context.GetArgumentCount();
	return call.slots[0];
}

// The library's init functions run when its component initialises; the
// test does what the loader does.
void InitializeRegistryComponent()
{
	static bool done = [] {
		auto component = InitializeComponentLibrary("nativereg.so", RTLD_NOW | RTLD_NOLOAD);
		EXPECT_TRUE(component.has_value()) << component.error();
		return component.has_value();
	}();
	ASSERT_TRUE(done);
}

TEST(ScriptEngine, NameInAnyCaseNamesTheSameEntryAndTheLastRegistrationWins)
{
	ky::ScriptEngine::RegisterNativeHandler("TEST_NATIVE_CASE", [](ky::ScriptContext& c) { c.SetResult<int>(1); });
	ky::ScriptEngine::RegisterNativeHandler("test_native_case", [](ky::ScriptContext& c) { c.SetResult<int>(2); });

	ky::NativeCallContext call{};
	EXPECT_EQ(CallNative(ky::HashNativeName("Test_Native_Case"), call), 2u);
}

TEST(ScriptEngine, UnknownHashGivesNothing)
{
	EXPECT_FALSE(ky::ScriptEngine::GetNativeHandler(0x1234567890ull).has_value());
	EXPECT_EQ(ky::ScriptEngine::GetNativeHandlerPtr(0x1234567890ull), nullptr);
}

TEST(ScriptEngine, WideHashIsFoundOnlyByItsExactValue)
{
	const uint64_t wide = 0xABCD000000000042ull;
	ky::ScriptEngine::RegisterNativeHandler(wide, [](ky::ScriptContext& c) { c.SetResult<int>(7); });
	EXPECT_TRUE(ky::ScriptEngine::GetNativeHandler(wide).has_value());
	EXPECT_FALSE(ky::ScriptEngine::GetNativeHandler(wide & 0xFFFFFFFFull).has_value());
}

TEST(ScriptEngine, EmptyNameRegistersUnderZero)
{
	ky::ScriptEngine::RegisterNativeHandler("", [](ky::ScriptContext& c) { c.SetResult<int>(3); });
	ky::NativeCallContext call{};
	EXPECT_EQ(CallNative(0, call), 3u);
}

TEST(ScriptEngine, HandlerPointerStaysPutWhenReRegistered)
{
	ky::ScriptEngine::RegisterNativeHandler("TEST_STABLE", [](ky::ScriptContext& c) { c.SetResult<int>(1); });
	auto* first = ky::ScriptEngine::GetNativeHandlerPtr(ky::HashNativeName("TEST_STABLE"));
	ASSERT_NE(first, nullptr);

	// Enough other natives to make the table rehash.
	for (int i = 0; i < 200; ++i)
	{
		ky::ScriptEngine::RegisterNativeHandler(fmt::sprintf("TEST_FILLER_%d", i), [](ky::ScriptContext&) {});
	}
	ky::ScriptEngine::RegisterNativeHandler("TEST_STABLE", [](ky::ScriptContext& c) { c.SetResult<int>(9); });

	EXPECT_EQ(ky::ScriptEngine::GetNativeHandlerPtr(ky::HashNativeName("TEST_STABLE")), first);
	ky::NativeCallContext call{};
	ky::ScriptContext context(call.slots, 0);
	(*first)(context);
	EXPECT_EQ(context.GetResult<int>(), 9);
}

TEST(ScriptEngine, GameTimerIsFoundByItsHashAndAnswersTheServerClock)
{
	InitializeRegistryComponent();

	ky::NativeCallContext call{};
	call.numArguments = 3;
	int64_t first = static_cast<int64_t>(CallNative(0xA4EA0691, call));
	EXPECT_EQ(call.numResults, 1);
	EXPECT_EQ(call.numArguments, 0);

	std::this_thread::sleep_for(std::chrono::milliseconds(5));
	int64_t second = static_cast<int64_t>(CallNative(0xA4EA0691, call));
	EXPECT_GE(second, first + 5);
}
}
