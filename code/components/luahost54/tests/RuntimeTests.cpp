// The runtime object as the host sees it: its class and interfaces, instance
// ids, memory use, what is left after Destroy, a resource that stops itself
// from its own script, failing routines, and stack walks over bad blobs.

#include "LuaTestSupport.h"

#include "LuaRuntimeClass.h"
#include "NativeHash.h"
#include "ResourceScriptingComponent.h"
#include "ScriptEngine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <msgpack.hpp>

#include <cstring>
#include <sstream>

using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace ky::test
{
namespace
{
// Creates runtimes directly by class id, or by starting a Lua resource in a LuaTestWorld, and then
// calls them through the same interfaces the host uses. Tests with a resource act on the runtime
// from outside or from a native that the script calls, and judge the outcome by return codes, out
// parameters and printed text. Failures inside a script come back as KY_S_OK with a fallback
// value, so the out parameters matter more than the code.
TEST(LuaRuntimeObject, IsCreatedByItsClassIdAndAnswersEachOfItsInterfaces)
{
	OMPtr<IScriptFileHandlingRuntime> files;
	ASSERT_EQ(MakeInterface(&files, CLSID_LuaScriptRuntime), KY_S_OK);

	OMPtr<IScriptRuntime> runtime;
	ASSERT_EQ(files.As(&runtime), KY_S_OK);
	OMPtr<IScriptProfiler> profiler;
	EXPECT_EQ(runtime.As(&profiler), KY_S_OK);
	OMPtr<kyIBase> base;
	ASSERT_EQ(runtime.As(&base), KY_S_OK);
	// Compared as void pointers so that the compiler makes no adjustment between the two types:
	// both interfaces must sit at the same address.
	EXPECT_EQ(static_cast<void*>(base.GetRef()), static_cast<void*>(runtime.GetRef()));
	OMPtr<IScriptHost> notOne;
	EXPECT_EQ(runtime.As(&notOne), KY_E_NOINTERFACE);

	// An all-zero class id looks the interface id up as a class id.
	void* out = nullptr;
	guid_t none{};
	// The class id is passed in the interface position, so the runtime class is found but has no
	// interface of that id.
	EXPECT_EQ(CoreKyCreateObjectInstance(&none, &CLSID_LuaScriptRuntime, &out), KY_E_NOINTERFACE);

	guid_t found{};
	void* search = CoreKyFindFirstImpl(&om::IidOf<IScriptRuntime>(), &found);
	ASSERT_NE(search, nullptr);
	// Other classes may implement IScriptRuntime as well, so the search goes on until this one
	// turns up. The first hit is already in `found` and must be checked before the loop asks for
	// the next.
	bool listed = found == CLSID_LuaScriptRuntime;
	while (!listed && CoreKyFindNextImpl(search, &found) == 1)
	{
		listed = found == CLSID_LuaScriptRuntime;
	}
	CoreKyFindImplClose(search);
	EXPECT_TRUE(listed);
}

// Release does not return the remaining count: it gives 0 while the object lives on and 1 from the
// call that destroyed it.
TEST(LuaRuntimeObject, ReleaseSaysWhichCallDestroyedTheObject)
{
	OMPtr<IScriptRuntime> runtime;
	ASSERT_EQ(MakeInterface(&runtime, CLSID_LuaScriptRuntime), KY_S_OK);
	// Detach hands the reference over without releasing it. With the AddRef there are two, each to
	// be released by hand, and `raw` must not be used after the second.
	IScriptRuntime* raw = runtime.Detach();
	raw->AddRef();
	EXPECT_EQ(raw->Release(), 0u);
	EXPECT_EQ(raw->Release(), 1u);
}

TEST(LuaRuntimeObject, InstanceIdsAreDistinct)
{
	OMPtr<IScriptRuntime> first;
	OMPtr<IScriptRuntime> second;
	ASSERT_EQ(MakeInterface(&first, CLSID_LuaScriptRuntime), KY_S_OK);
	ASSERT_EQ(MakeInterface(&second, CLSID_LuaScriptRuntime), KY_S_OK);
	EXPECT_NE(first->GetInstanceId(), second->GetInstanceId());
}

TEST(LuaRuntimeObject, ReportsTheMemoryItsStateUses)
{
	LuaTestWorld world;
	// The string is kept in a global so that the garbage collector cannot free it before the
	// measurement; alone it takes 1 << 20 = 1048576 bytes.
	auto resource = world.AddLuaResource("memory", "big = string.rep('x', 1 << 20)\n");
	ASSERT_TRUE(resource->Start());
	int64_t bytes = 0;
	EXPECT_EQ(As<IScriptMemInfoRuntime>(world.LuaRuntimeOf(resource.GetRef()))->GetMemoryUsage(&bytes), KY_S_OK);
	EXPECT_GT(bytes, 1 << 20);
}

TEST(LuaRuntimeObject, AfterDestroyEventsAndReferenceCallsDoNothing)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("gone", "AddEventHandler('test:ping', function() print('ping') end)\n");
	ASSERT_TRUE(resource->Start());
	auto runtime = world.LuaRuntimeOf(resource.GetRef());
	// Destroys the runtime while the resource is still started and this reference is still held,
	// so the later calls reach a living object whose script state is gone.
	ASSERT_EQ(runtime->Destroy(), KY_S_OK);

	char name[] = "test:ping";
	// In msgpack the byte 0x90 is an array of no elements, that is, an empty argument list. The
	// length passed is 1, without the string's terminating zero.
	char args[] = "\x90";
	EXPECT_EQ(As<IScriptEventRuntime>(runtime)->TriggerEvent(name, args, 1, nullptr), KY_S_OK);
	// Starts out as a non-null dummy, so the null check below proves that CallRef wrote the out
	// parameter.
	IScriptBuffer* result = reinterpret_cast<IScriptBuffer*>(1);
	EXPECT_EQ(As<IScriptRefRuntime>(runtime)->CallRef(1, args, 1, &result), KY_S_OK);
	EXPECT_EQ(result, nullptr);
	int32_t duplicate = 0;
	EXPECT_EQ(As<IScriptRefRuntime>(runtime)->DuplicateRef(1, &duplicate), KY_S_OK);
	EXPECT_EQ(duplicate, -1);
	EXPECT_THAT(PrintedOn("script:gone"), Not(HasSubstr("ping")));
}

TEST(LuaRuntimeObject, AResourceMayStopItselfFromItsOwnScript)
{
	LuaTestWorld world;
	fwRefContainer<Resource> resource;
	// Captured by reference because the container is filled only after the handler is registered;
	// the script calls the native later, from a tick.
	ScriptEngine::RegisterNativeHandler("TEST_STOP_SELF", [&](ScriptContext&) { resource->Stop(); });
	resource = world.AddLuaResource("quitter", fmt::sprintf(R"(
		Ostra.CreateThread(function()
			Ostra.InvokeNative(0x%x)
			print("still here")
			Ostra.Wait(0)
			print("never")
		end)
	)", HashNativeName("TEST_STOP_SELF")));
	ASSERT_TRUE(resource->Start());
	world.Tick();
	// The thread's Wait(0) would be due by now, so this tick shows that a stopped resource does
	// not get its thread resumed. The current run was still allowed to go on to the wait, which is
	// why "still here" is printed.
	world.Tick();
	EXPECT_EQ(resource->GetState(), ResourceState::Stopped);
	EXPECT_EQ(PrintedOn("script:quitter"), "still here\n");
}

TEST(LuaRuntimeObject, AFailingRoutineIsReportedAndGivesTheFallbackResult)
{
	LuaTestWorld world;
	auto resource = world.AddLuaResource("refs", "");
	ASSERT_TRUE(resource->Start());
	auto references = As<IScriptRefRuntime>(world.LuaRuntimeOf(resource.GetRef()));

	char args[] = "\x90";
	IScriptBuffer* result = nullptr;
	// No reference 999 was ever made. The error goes to the resource's own channel, and the caller
	// gets success with a null buffer.
	EXPECT_EQ(references->CallRef(999, args, 1, &result), KY_S_OK);
	EXPECT_EQ(result, nullptr);
	EXPECT_THAT(PrintedOn("script:refs"), HasSubstr("Error running call reference function for resource refs: "));
	EXPECT_THAT(PrintedOn("script:refs"), HasSubstr("no function reference 999"));

	int32_t duplicate = 0;
	EXPECT_EQ(references->DuplicateRef(999, &duplicate), KY_S_OK);
	EXPECT_EQ(duplicate, -1);
}

// Turns each msgpack frame into JSON-like text, so that tests can search for a field such as
// "line":3 without unpacking it themselves.
class FrameCollector : public OMClass<FrameCollector, IScriptStackWalkVisitor>
{
public:
	result_t SubmitStackFrame(char* blob, uint32_t size) override
	{
		auto handle = msgpack::unpack(blob, size);
		std::ostringstream text;
		text << handle.get();
		frames.push_back(text.str());
		return KY_S_OK;
	}

	std::vector<std::string> frames;
};

TEST(LuaRuntimeObject, AStackWalkIgnoresBoundaryBlobsItCannotTrust)
{
	LuaTestWorld world;
	OMPtr<IScriptStackWalkingRuntime> walker;
	auto collector = MakeNew<FrameCollector, IScriptStackWalkVisitor>();
	// A plain alias for reading the results; `collector` owns the object and has to outlive it.
	auto* frames = static_cast<FrameCollector*>(collector.GetRef());

	ScriptEngine::RegisterNativeHandler("TEST_WALK", [&](ScriptContext&) {
		// A thread pointer no runtime made, and a blob too short to hold one.
		char forged[16];
		std::memset(forged, 0x5a, sizeof(forged));
		char shortBlob[3] = {1, 2, 3};
		walker->WalkStack(forged, sizeof(forged), shortBlob, sizeof(shortBlob), collector.GetRef());
	});
	auto resource = world.AddLuaResource("walked", fmt::sprintf(R"(
		local function inner()
			Ostra.InvokeNative(0x%x)
		end
		inner()
	)", HashNativeName("TEST_WALK")));
	// The script calls TEST_WALK while Start is still running, so the walker must be set as soon
	// as the runtimes exist. Fetching it after Start would be too late.
	resource->GetComponent<ResourceScriptingComponent>()->OnCreatedRuntimes.Connect([&] {
		walker = As<IScriptStackWalkingRuntime>(world.LuaRuntimeOf(resource.GetRef()));
		return true;
	});
	ASSERT_TRUE(resource->Start());
	ASSERT_EQ(frames->frames.size(), 2u);
	EXPECT_THAT(frames->frames[0], HasSubstr(R"("name":"inner")"));
	EXPECT_THAT(frames->frames[0], HasSubstr(R"("line":3)"));
	EXPECT_THAT(frames->frames[1], HasSubstr(R"("name":"main chunk")"));

	// Outside any script: nothing runs, nothing is walked.
	frames->frames.clear();
	char junk[16] = {};
	EXPECT_EQ(walker->WalkStack(junk, 16, junk, 16, collector.GetRef()), KY_S_OK);
	EXPECT_THAT(frames->frames, IsEmpty());
}
}
}
