// Canonical references through the natives and the call-ref callback.

#include "ScriptingTestSupport.h"

#include "ResourceCallbackComponent.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using testing::ElementsAre;

namespace ky::test
{
namespace
{
// Starts a fake script that creates one reference, index 3, and takes its text from the script's
// report.
class FunctionReferenceTest : public testing::Test
{
protected:
	void SetUp() override
	{
		m_folder.Write("loop/main.fake", "ref 3\n");
		m_manager = MakeManager();
		m_resource = AddResource(m_manager.GetRef(), "loop", m_folder.Path() + "/loop", {{"server_script", "main.fake"}});
		// Has to come before Start, because the reference is reported while the resource starts.
		Reports().clear();
		ASSERT_TRUE(m_resource->Start());
		auto refs = ReportsContaining(" ref ");
		ASSERT_EQ(refs.size(), 1u);
		m_scriptReference = refs[0].substr(refs[0].rfind(' ') + 1);
		// Cuts out what lies between "loop:", five characters, and the last colon: in loop:77:3
		// that colon is at 7, so two characters remain, 77.
		m_instanceField = m_scriptReference.substr(5, m_scriptReference.rfind(':') - 5);
		m_callbacks = m_manager->GetComponent<ResourceCallbackComponent>();
	}

	std::string Duplicate(const std::string& reference)
	{
		auto call = CallNative("DUPLICATE_FUNCTION_REFERENCE", {Slot(reference.c_str())});
		// On success slot 0 points to the new text, which is copied at once. The marker keeps a
		// missing answer apart from an empty one.
		return call.numResults == 1 ? std::string(reinterpret_cast<const char*>(call.slots[0])) : "<no result>";
	}

	ScratchFolder m_folder{"scripting-test"};
	fwRefContainer<ResourceManager> m_manager;
	fwRefContainer<Resource> m_resource;
	fwRefContainer<ResourceCallbackComponent> m_callbacks;
	std::string m_scriptReference;
	std::string m_instanceField;
};

TEST_F(FunctionReferenceTest, DuplicateOfAScriptReferenceNamesTheRuntimesNewIndex)
{
	// The fake runtime answers a duplicate with the index plus 100, so 103 shows that its answer
	// is used and not the old index.
	EXPECT_EQ(Duplicate(m_scriptReference), "loop:" + m_instanceField + ":103");
	EXPECT_THAT(ReportsContaining("duplicate"), ElementsAre("loop duplicate 3"));
}

TEST_F(FunctionReferenceTest, InternalReferencesIgnoreTheirInstanceField)
{
	std::string reference = m_callbacks->CreateCallback([](const msgpack::object_handle&) {});
	EXPECT_EQ(reference, "_kez_internal:0:1");
	// The new text carries the callback runtime's own instance id, whichever instance was written
	// in the old one, and the index stays 1.
	EXPECT_EQ(Duplicate("_kez_internal:0:1"), "_kez_internal:1128419924:1");
	EXPECT_EQ(Duplicate("_kez_internal:77:1"), "_kez_internal:1128419924:1");
}

TEST_F(FunctionReferenceTest, ShortTextsReadTheirNumbersTheWayAtoiDoes)
{
	// One colon: the instance is the number after it, the index that of the
	// whole text (0).
	EXPECT_EQ(Duplicate("loop:" + m_instanceField), "loop:" + m_instanceField + ":100");
	EXPECT_THAT(ReportsContaining("duplicate"), ElementsAre("loop duplicate 0"));
	// No colon: instance 0, which no runtime of the resource has.
	EXPECT_EQ(Duplicate("loop"), "<no result>");
}

TEST_F(FunctionReferenceTest, UnresolvableDuplicateLeavesTheContextAlone)
{
	const std::string reference = "nobody:1:2";
	auto call = CallNative("DUPLICATE_FUNCTION_REFERENCE", {Slot(reference.c_str())});
	// A failed lookup reports no result and leaves slot 0 holding the argument, so callers must
	// check numResults before reading it.
	EXPECT_EQ(call.numResults, 0);
	EXPECT_EQ(call.numArguments, 1);
	EXPECT_EQ(call.slots[0], Slot(reference.c_str()));
}

TEST_F(FunctionReferenceTest, DeleteWithoutACurrentManagerWaitsForTheNextTick)
{
	std::string reference = m_callbacks->CreateCallback([](const msgpack::object_handle&) {});
	// The new thread has no current manager, so the deletion is queued and the reference stays
	// callable until the Tick below.
	std::thread([&] { CallNative("DELETE_FUNCTION_REFERENCE", {Slot(reference.c_str())}); }).join();

	EXPECT_EQ(m_manager->CallReference(reference, "\x90"), "\x90");
	m_manager->Tick();
	// Empty text means nothing could be called; a callback that ran answers 0x90, the empty array.
	EXPECT_EQ(m_manager->CallReference(reference, "\x90"), "");
}

TEST_F(FunctionReferenceTest, DeleteRemovesAScriptReferenceAtOnce)
{
	// This thread has a current manager, so the removal reaches the runtime without a Tick.
	CallNative("DELETE_FUNCTION_REFERENCE", {Slot(m_scriptReference.c_str())});
	EXPECT_THAT(ReportsContaining("remove"), ElementsAre("loop remove 3"));
}

TEST_F(FunctionReferenceTest, CallReferenceAnswersNothingForWhatItCannotCall)
{
	EXPECT_EQ(m_manager->CallReference("nobody:1:1", "\x90"), "");
	EXPECT_EQ(m_manager->CallReference("_kez_internal:0:999", "\x90"), "");
	// The reference that does resolve answers an array holding its index, [3], which sets it apart
	// from the two failures.
	EXPECT_EQ(m_manager->CallReference(m_scriptReference, "\x90"), std::string("\x91\x03", 2));
}

TEST_F(FunctionReferenceTest, NullReferenceArgumentIsRefused)
{
	EXPECT_THROW(CallNative("DUPLICATE_FUNCTION_REFERENCE", {0}), std::runtime_error);
	EXPECT_THROW(CallNative("DELETE_FUNCTION_REFERENCE", {0}), std::runtime_error);
}
}
}
