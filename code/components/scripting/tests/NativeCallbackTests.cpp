// Native callbacks: references that scripts call like script functions,
// served by the callback pseudo-runtime of each resource manager.

#include "ScriptingTestSupport.h"

#include "ResourceCallbackComponent.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

namespace ky::test
{
namespace
{
// Speaks to the callback runtime directly through IScriptRefRuntime, so the tests see result codes
// that CallReference turns into empty text.
class NativeCallbackTest : public testing::Test
{
protected:
	void SetUp() override
	{
		m_manager = MakeManager();
		m_callbacks = m_manager->GetComponent<ResourceCallbackComponent>();
		ASSERT_EQ(m_callbacks->GetRuntime().As(&m_refs), KY_S_OK);
	}

	// Reads the number after the last colon, so _kez_internal:0:12 gives 12.
	static int32_t IndexOf(const std::string& reference) { return std::stoi(reference.substr(reference.rfind(':') + 1)); }

	// Callers that don't need the answer leave result out; a local buffer then takes it and is
	// released on return.
	result_t Call(int32_t index, const std::string& payload, OMPtr<IScriptBuffer>* result = nullptr)
	{
		OMPtr<IScriptBuffer> local;
		auto* out = result ? result : &local;
		return m_refs->CallRef(index, const_cast<char*>(payload.data()), static_cast<uint32_t>(payload.size()),
		                       out->GetAddressOf());
	}

	fwRefContainer<ResourceManager> m_manager;
	fwRefContainer<ResourceCallbackComponent> m_callbacks;
	OMPtr<IScriptRefRuntime> m_refs;
};

TEST_F(NativeCallbackTest, ReferencesCountFromOneForEachManager)
{
	EXPECT_EQ(m_callbacks->CreateCallback([](const msgpack::object_handle&) {}), "_kez_internal:0:1");
	EXPECT_EQ(m_callbacks->CreateCallback([](const msgpack::object_handle&) {}), "_kez_internal:0:2");
	EXPECT_EQ(m_callbacks->CreateCallback([](const msgpack::object_handle&) {}), "_kez_internal:0:3");

	// The first manager is still alive here, so starting again at 1 shows that the counter is not
	// shared.
	auto second = MakeManager();
	EXPECT_EQ(second->GetComponent<ResourceCallbackComponent>()->CreateCallback([](const msgpack::object_handle&) {}),
	          "_kez_internal:0:1");
}

TEST_F(NativeCallbackTest, CallUnpacksTheArgumentsAndAnswersTheEmptyArray)
{
	std::string seen;
	int32_t index = IndexOf(m_callbacks->CreateCallback([&](const msgpack::object_handle& arguments) {
		// Turned into text inside the callback, so nothing refers to the arguments once the call
		// has ended.
		std::ostringstream text;
		text << arguments.get();
		seen = text.str();
	}));

	OMPtr<IScriptBuffer> result;
	// Bytes after the first object are ignored.
	EXPECT_EQ(Call(index, std::string("\x92\x01\xa2hi\xc3\xc3", 7), &result), KY_S_OK);
	EXPECT_EQ(seen, R"([1,"hi"])");
	ASSERT_TRUE(result);
	EXPECT_EQ(std::string(result->GetBytes(), result->GetLength()), "\x90");

	// A truncated payload still calls the callback, with nil.
	EXPECT_EQ(Call(index, std::string("\x93\x01", 2)), KY_S_OK);
	EXPECT_EQ(seen, "null");
	// So does a header that claims far more than the payload holds.
	EXPECT_EQ(Call(index, std::string("\xdd\xff\xff\xff\xff", 5)), KY_S_OK);
	EXPECT_EQ(seen, "null");
}

TEST_F(NativeCallbackTest, DuplicatesAreHoldersOfTheSameIndex)
{
	int32_t once = IndexOf(m_callbacks->CreateCallback([](const msgpack::object_handle&) {}));
	// Nobody duplicated this reference, so a single removal is enough to free it.
	EXPECT_EQ(m_refs->RemoveRef(once), KY_S_OK);
	EXPECT_EQ(Call(once, "\x90"), KY_E_INVALIDARG);

	int32_t shared = IndexOf(m_callbacks->CreateCallback([](const msgpack::object_handle&) {}));
	int32_t copy = -1;
	// Creation adds no holder. Two duplicates make two holders: the first RemoveRef leaves one and
	// the callback still answers, the second frees it, and after that every use of the index
	// fails.
	EXPECT_EQ(m_refs->DuplicateRef(shared, &copy), KY_S_OK);
	EXPECT_EQ(copy, shared);
	EXPECT_EQ(m_refs->DuplicateRef(shared, &copy), KY_S_OK);
	EXPECT_EQ(m_refs->RemoveRef(shared), KY_S_OK);
	EXPECT_EQ(Call(shared, "\x90"), KY_S_OK);
	EXPECT_EQ(m_refs->RemoveRef(shared), KY_S_OK);
	EXPECT_EQ(m_refs->RemoveRef(shared), KY_E_INVALIDARG);
	EXPECT_EQ(m_refs->DuplicateRef(shared, &copy), KY_E_INVALIDARG);
}

TEST_F(NativeCallbackTest, ReleaseByTheCreatorFreesAnUnheldCallbackAndLeavesAHeldOneToItsHolder)
{
	// What a callback captures goes with it.
	auto captured = std::make_shared<int>(0);
	std::weak_ptr<int> watch = captured;
	std::string unheld = m_callbacks->CreateCallback([captured](const msgpack::object_handle&) {});
	// Leaves the callback with the only copy, so watch expires exactly when the callback itself is
	// destroyed.
	captured.reset();
	m_callbacks->ReleaseCallback(unheld);
	EXPECT_EQ(Call(IndexOf(unheld), "\x90"), KY_E_INVALIDARG);
	EXPECT_TRUE(watch.expired());

	std::string held = m_callbacks->CreateCallback([](const msgpack::object_handle&) {});
	int32_t copy = -1;
	// The duplicate makes a holder, so the release below must not free the callback; the holder's
	// own RemoveRef does.
	ASSERT_EQ(m_refs->DuplicateRef(IndexOf(held), &copy), KY_S_OK);
	m_callbacks->ReleaseCallback(held);
	EXPECT_EQ(Call(IndexOf(held), "\x90"), KY_S_OK);
	EXPECT_EQ(m_refs->RemoveRef(copy), KY_S_OK);
	EXPECT_EQ(Call(IndexOf(held), "\x90"), KY_E_INVALIDARG);

	// Texts that are not this component's references change nothing.
	std::string kept = m_callbacks->CreateCallback([](const msgpack::object_handle&) {});
	// Another name, a stray character after the right index, a missing index and an empty text.
	// The first two contain the live index, so a loose parse would free the callback.
	for (const std::string& other : {std::string("other:0:") + std::to_string(IndexOf(kept)),
	                                 std::string("_kez_internal:0:") + std::to_string(IndexOf(kept)) + "x",
	                                 std::string("_kez_internal:0:"), std::string()})
	{
		m_callbacks->ReleaseCallback(other);
	}
	EXPECT_EQ(Call(IndexOf(kept), "\x90"), KY_S_OK);
}

TEST_F(NativeCallbackTest, CallOfAMissingIndexFailsButStillAnswersTheEmptyArray)
{
	OMPtr<IScriptBuffer> result;
	EXPECT_EQ(Call(12345, "\x90", &result), KY_E_INVALIDARG);
	// The buffer is filled even though the call failed, so a caller finds a valid empty array
	// instead of null.
	ASSERT_TRUE(result);
	EXPECT_EQ(result->GetLength(), 1u);
}

TEST_F(NativeCallbackTest, EmptyOrThrowingCallbackFailsWithACodeNotAnException)
{
	// A callback without a target still gets an index; the failure shows only when it is called.
	int32_t empty = IndexOf(m_callbacks->CreateCallback(NativeCallback()));
	EXPECT_EQ(Call(empty, "\x90"), KY_E_INVALIDARG);

	int32_t throwing = IndexOf(m_callbacks->CreateCallback([](const msgpack::object_handle& arguments) {
		// The argument is the array [1], so converting it to a string throws inside the callback,
		// and CallRef has to turn that into a result code.
		arguments.get().as<std::string>();
	}));
	EXPECT_EQ(Call(throwing, "\x91\x01"), KY_E_INVALIDARG);
}

TEST_F(NativeCallbackTest, CallbackMayRemoveItselfWhileItRuns)
{
	// Declared ahead of the callback and captured by reference, because the index is known only
	// after CreateCallback returns.
	int32_t index = 0;
	int calls = 0;
	index = IndexOf(m_callbacks->CreateCallback([&](const msgpack::object_handle&) {
		++calls;
		// Drops the registration while the callback is running. The current call must still finish
		// with KY_S_OK, and only the next one finds nothing.
		m_refs->RemoveRef(index);
	}));
	EXPECT_EQ(Call(index, "\x90"), KY_S_OK);
	EXPECT_EQ(Call(index, "\x90"), KY_E_INVALIDARG);
	EXPECT_EQ(calls, 1);
}

TEST_F(NativeCallbackTest, ParentIsTheStandByResource)
{
	auto runtime = m_callbacks->GetRuntime();
	// The same number as 1128419924, which duplicated internal references carry as their instance.
	EXPECT_EQ(runtime->GetInstanceId(), 0x43425254);
	// The parent comes back untyped, so the cast relies on the runtime having been given a
	// Resource.
	auto* parent = static_cast<Resource*>(runtime->GetParentObject());
	ASSERT_NE(parent, nullptr);
	EXPECT_EQ(parent->GetName(), "_kez_internal");
	EXPECT_EQ(parent->GetPath(), "memory:");
	EXPECT_EQ(parent->GetState(), ResourceState::Started);
	// Asking again must give the same object, so its address can serve as an identity.
	EXPECT_EQ(parent, m_manager->GetComponent<ResourceCallbackComponent>()->GetRuntime()->GetParentObject());
}
}
}
