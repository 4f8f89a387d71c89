/*
 * Exercises the stack of running script runtimes that the handler keeps. A push makes a runtime
 * current, and the one below it becomes the invoking one. Pops must come in exactly the reverse
 * order, and while one thread has runtimes pushed, another cannot try-push its own. A runtime
 * whose parent is a resource also triggers that resource's enter and leave hooks.
 */
#include "ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace ky::test
{
namespace
{
class ScriptRuntimeHandlerTest : public testing::Test
{
protected:
	void SetUp() override { ASSERT_EQ(MakeInterface(&m_handler, CLSID_ScriptRuntimeHandler), KY_S_OK); }

	// Checks the result code and returns the pointer separately, because success does not imply a
	// runtime. With one runtime pushed, asking for the invoking one succeeds and yields null; on
	// an empty stack the same question is an error.
	OMPtr<IScriptRuntime> Current(result_t expected)
	{
		OMPtr<IScriptRuntime> runtime;
		EXPECT_EQ(m_handler->GetCurrentRuntime(runtime.GetAddressOf()), expected);
		return runtime;
	}

	OMPtr<IScriptRuntime> Invoking(result_t expected)
	{
		OMPtr<IScriptRuntime> runtime;
		EXPECT_EQ(m_handler->GetInvokingRuntime(runtime.GetAddressOf()), expected);
		return runtime;
	}

	OMPtr<IScriptRuntimeHandler> m_handler;
	OMPtr<IScriptRuntime> m_first = MakeNew<StubRuntime, IScriptRuntime>();
	OMPtr<IScriptRuntime> m_second = MakeNew<StubRuntime, IScriptRuntime>();
};

TEST_F(ScriptRuntimeHandlerTest, EmptyStackHasNoCurrentOrInvokingRuntime)
{
	EXPECT_FALSE(Current(KY_E_INVALIDARG));
	EXPECT_FALSE(Invoking(KY_E_INVALIDARG));
}

TEST_F(ScriptRuntimeHandlerTest, NestedPushesTrackCurrentAndInvoking)
{
	m_handler->PushRuntime(m_first.GetRef());
	EXPECT_FALSE(Invoking(KY_S_OK));
	m_handler->PushRuntime(m_second.GetRef());
	EXPECT_EQ(Current(KY_S_OK).GetRef(), m_second.GetRef());
	EXPECT_EQ(Invoking(KY_S_OK).GetRef(), m_first.GetRef());

	m_handler->PopRuntime(m_second.GetRef());
	EXPECT_EQ(Current(KY_S_OK).GetRef(), m_first.GetRef());
	EXPECT_FALSE(Invoking(KY_S_OK));
	m_handler->PopRuntime(m_first.GetRef());
}

TEST_F(ScriptRuntimeHandlerTest, PoppingAnythingButTheInnermostIsFatal)
{
	m_handler->PushRuntime(m_first.GetRef());
	m_handler->PushRuntime(m_second.GetRef());
	// The fatal pop runs in a child process, so the stack of this process still holds both
	// runtimes. They are popped properly afterwards.
	EXPECT_EXIT(m_handler->PopRuntime(m_first.GetRef()), testing::ExitedWithCode(1), "poppedRuntime == runtime");
	m_handler->PopRuntime(m_second.GetRef());
	m_handler->PopRuntime(m_first.GetRef());
}

TEST_F(ScriptRuntimeHandlerTest, TryPushFailsOnlyWhileAnotherThreadRunsScript)
{
	m_handler->PushRuntime(m_first.GetRef());
	// The thread that already runs script may nest further runtimes.
	EXPECT_EQ(m_handler->TryPushRuntime(m_second.GetRef()), KY_S_OK);
	m_handler->PopRuntime(m_second.GetRef());

	result_t fromOtherThread = KY_S_OK;
	// Joined at once, so the result can be read without a lock. The first runtime is still pushed
	// on the main thread, which is why the attempt has to fail.
	std::thread([&] { fromOtherThread = m_handler->TryPushRuntime(m_second.GetRef()); }).join();
	EXPECT_EQ(fromOtherThread, KY_E_INVALIDARG);
	m_handler->PopRuntime(m_first.GetRef());

	std::thread([&] {
		fromOtherThread = m_handler->TryPushRuntime(m_second.GetRef());
		// Popped on the thread that pushed it, before that thread ends.
		m_handler->PopRuntime(m_second.GetRef());
	}).join();
	EXPECT_EQ(fromOtherThread, KY_S_OK);
}

TEST_F(ScriptRuntimeHandlerTest, PushAndPopRunTheParentResourcesEnterAndLeaveHooks)
{
	auto manager = MakeManager();
	auto resource = manager->CreateResource("hooked", {});
	std::vector<std::string> seen;
	resource->OnEnterRuntime.Connect([&] {
		OMPtr<IScriptRuntime> current;
		m_handler->GetCurrentRuntime(current.GetAddressOf());
		// The hook looks up the current runtime itself. Enter must therefore run after the push
		// has taken effect, and leave, below, before the pop does.
		seen.push_back(current.GetRef() == m_first.GetRef() ? "enter as current" : "enter too early");
		return true;
	});
	resource->OnLeaveRuntime.Connect([&] {
		OMPtr<IScriptRuntime> current;
		m_handler->GetCurrentRuntime(current.GetAddressOf());
		seen.push_back(current.GetRef() == m_first.GetRef() ? "leave as current" : "leave too late");
		return true;
	});

	// Has to come before the push, because the hooks are reached through the parent object.
	m_first->SetParentObject(resource.GetRef());
	m_handler->PushRuntime(m_first.GetRef());
	// The second runtime has no parent, so it runs no hooks. Returning to the first one must not
	// run its enter hook again, hence just two entries.
	m_handler->PushRuntime(m_second.GetRef());
	m_handler->PopRuntime(m_second.GetRef());
	m_handler->PopRuntime(m_first.GetRef());
	EXPECT_EQ(seen, (std::vector<std::string>{"enter as current", "leave as current"}));
}
}
}
