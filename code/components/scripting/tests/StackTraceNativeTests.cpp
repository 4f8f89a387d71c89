// FORMAT_STACK_TRACE: frames given as a blob and frames walked by the pushed
// runtimes, each as one coloured line, and the once-per-activation rule for
// blobs.

#include "ScriptingTestSupport.h"

#include <gtest/gtest.h>

#include <msgpack.hpp>

namespace ky::test
{
namespace
{
struct Frame
{
	std::string name;
	std::string file;
	std::string sourcefile;
	int line;
	// Packs the frame as a map with the field names as keys. Renaming a field would change the
	// packed data.
	MSGPACK_DEFINE_MAP(name, file, sourcefile, line);
};

std::string PackFrames(const std::vector<Frame>& frames)
{
	msgpack::sbuffer buffer;
	msgpack::pack(buffer, frames);
	return std::string(buffer.data(), buffer.size());
}

// Passes the blob as pointer and length, or null and zero to have the pushed runtimes walked
// instead. A null result becomes "<null>", so tests can tell it from an empty trace. The blob has
// to outlive the call because only its address is passed.
std::string Format(const std::string* blob)
{
	auto call = CallNative("FORMAT_STACK_TRACE", {Slot(blob ? blob->data() : nullptr),
	                                              Slot<uint64_t>(blob ? blob->size() : 0)});
	const char* text = reinterpret_cast<const char*>(call.slots[0]);
	return text ? text : "<null>";
}

// Walks to two fixed frames.
class WalkingRuntime : public OMClass<WalkingRuntime, IScriptRuntime, IScriptStackWalkingRuntime>
{
public:
	result_t Create(IScriptHost*) override { return KY_S_OK; }
	result_t Destroy() override { return KY_S_OK; }
	void* GetParentObject() override { return nullptr; }
	void SetParentObject(void*) override {}
	int32_t GetInstanceId() override { return 2; }

	// Ignores the boundaries and submits each frame as a blob of its own, the innermost first. The
	// buffer is gone after each round, so the visitor has to use or copy the bytes during the
	// call.
	result_t WalkStack(char*, uint32_t, char*, uint32_t, IScriptStackWalkVisitor* visitor) override
	{
		for (const Frame& frame : {Frame{"inner", "a.lua", "", 3}, Frame{"outer", "b.lua", "b.ts", 9}})
		{
			msgpack::sbuffer buffer;
			msgpack::pack(buffer, frame);
			visitor->SubmitStackFrame(buffer.data(), static_cast<uint32_t>(buffer.size()));
		}
		return KY_S_OK;
	}
};

class FormatStackTrace : public testing::Test
{
protected:
	void SetUp() override { ASSERT_EQ(MakeInterface(&m_handler, CLSID_ScriptRuntimeHandler), KY_S_OK); }

	OMPtr<IScriptRuntimeHandler> m_handler;
};

TEST_F(FormatStackTrace, FormatsEachFrameOfABlobOnItsOwnLine)
{
	std::string blob = PackFrames({{"onTick", "main.lua", "", 12}, {"helper", "out.js", "src.ts", 4}});
	// A frame without a source file shows its line next to the file. With one, the line moves
	// behind the source file, as in "src.ts:4".
	EXPECT_EQ(Format(&blob), "^3> onTick^7 (^5main.lua^7:12)\n^3> helper^7 (^5out.js^7 <- src.ts:4)\n");
}

TEST_F(FormatStackTrace, WithNothingPushedAndNoBlobTheTraceIsEmpty)
{
	EXPECT_EQ(Format(nullptr), "");
}

TEST_F(FormatStackTrace, WalksThePushedRuntimesThatCanWalkInnermostFirst)
{
	auto walking = MakeNew<WalkingRuntime, IScriptRuntime>();
	auto silent = MakeNew<StubRuntime, IScriptRuntime>();
	m_handler->PushRuntime(walking.GetRef());
	// Pushed on top but unable to walk, so it is passed over and the frames of the runtime below
	// are still found.
	m_handler->PushRuntime(silent.GetRef());
	EXPECT_EQ(Format(nullptr), "^3> inner^7 (^5a.lua^7:3)\n^3> outer^7 (^5b.lua^7 <- b.ts:9)\n");
	m_handler->PopRuntime(silent.GetRef());
	m_handler->PopRuntime(walking.GetRef());
}

TEST_F(FormatStackTrace, ASecondBlobInOneActivationFormatsNothing)
{
	std::string blob = PackFrames({{"f", "x.lua", "", 1}});
	auto runtime = MakeNew<StubRuntime, IScriptRuntime>();
	m_handler->PushRuntime(runtime.GetRef());
	EXPECT_EQ(Format(&blob), "^3> f^7 (^5x.lua^7:1)\n");
	// The first blob used up this activation, so the second call yields null and not an empty
	// text.
	EXPECT_EQ(Format(&blob), "<null>");
	m_handler->PopRuntime(runtime.GetRef());
	// After the pop the same blob is formatted again, since the limit belonged to the activation
	// that has ended.
	EXPECT_EQ(Format(&blob), "^3> f^7 (^5x.lua^7:1)\n");
}

TEST_F(FormatStackTrace, AFrameThatIsNoMapFailsTheNative)
{
	msgpack::sbuffer buffer;
	// The outer array is what the native expects, but its elements are numbers and not maps.
	// CallNative catches nothing, so the exception arrives here.
	msgpack::pack(buffer, std::vector<int>{1, 2});
	std::string blob(buffer.data(), buffer.size());
	EXPECT_THROW(Format(&blob), std::exception);
}
}
}
