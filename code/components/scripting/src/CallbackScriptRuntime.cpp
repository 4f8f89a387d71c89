/*
 * Lets native functions be called like script functions: CreateCallback stores one and returns its
 * reference text, and CallRef, DuplicateRef and RemoveRef find it again by the index in that text.
 * The table is only touched under m_mutex. Why a call failed travels beside the result code, in a
 * string kept per thread.
 */
#include "CallbackScriptRuntime.h"

#include "BoundedUnpack.h"
#include "FakeResource.h"
#include "FunctionReference.h"
#include "MemoryScriptBuffer.h"
#include "Utils.h"

namespace ky
{
namespace
{
std::string& Failure()
{
	static thread_local std::string failure;
	return failure;
}
}

const std::string& CallbackScriptRuntime::LastFailure()
{
	return Failure();
}

result_t CallbackScriptRuntime::Create(IScriptHost*)
{
	return KY_S_OK;
}

result_t CallbackScriptRuntime::Destroy()
{
	return KY_S_OK;
}

void* CallbackScriptRuntime::GetParentObject()
{
	return GetFakeResource();
}

void CallbackScriptRuntime::SetParentObject(void*)
{
}

int32_t CallbackScriptRuntime::GetInstanceId()
{
	return kCallbackRuntimeInstanceId;
}

std::string CallbackScriptRuntime::CreateCallback(NativeCallback callback)
{
	std::lock_guard lock(m_mutex);
	// Indexes start at 1, so the first callback's reference reads "_kez_internal:0:1".
	auto index = static_cast<int32_t>(m_nextIndex++);
	auto entry = std::make_unique<Entry>();
	entry->callback = std::move(callback);
	m_callbacks.emplace(index, std::move(entry));
	return fmt::sprintf("%s:%d:%d", kInternalReferenceResource, 0, index);
}

void CallbackScriptRuntime::Release(int32_t refIdx)
{
	std::unique_ptr<Entry> removed;
	{
		std::lock_guard lock(m_mutex);
		auto it = m_callbacks.find(refIdx);
		// An index that RemoveRef has already erased is no error here, so the creator may let go
		// after the last holder did.
		if (it == m_callbacks.end() || it->second->holders.load() > 0)
		{
			return;
		}
		removed = std::move(it->second);
		m_callbacks.erase(it);
	}
	// Destroyed outside the lock, as by RemoveRef.
}

result_t CallbackScriptRuntime::CallRef(int32_t refIdx, char* argsSerialized, uint32_t argsSize, IScriptBuffer** retval)
{
	// Cleared before anything can return, so a reason left by an earlier call is not taken for
	// this one's.
	Failure().clear();
	// Native callbacks answer nothing: every call, failed or not, hands out
	// the empty array.
	if (retval)
	{
		*retval = GetEmptyResultBuffer().Detach();
	}

	NativeCallback callback;
	{
		std::lock_guard lock(m_mutex);
		auto it = m_callbacks.find(refIdx);
		if (it == m_callbacks.end())
		{
			return KY_E_INVALIDARG;
		}
		// Copied, so that the entry may be removed while the callback runs, even by the callback
		// itself, without destroying the function being executed.
		callback = it->second->callback;
	}

	// An empty callback, or one that throws, fails the call here: nothing
	// thrown may leave through the interface.
	if (!callback)
	{
		return KY_E_INVALIDARG;
	}
	try
	{
		callback(UnpackBounded(argsSerialized, argsSize));
	}
	catch (const std::exception& error)
	{
		trace("Native callback %d failed: %s\n", refIdx, error.what());
		Failure() = error.what();
		return KY_E_INVALIDARG;
	}
	return KY_S_OK;
}

result_t CallbackScriptRuntime::DuplicateRef(int32_t refIdx, int32_t* newRefIdx)
{
	std::lock_guard lock(m_mutex);
	auto it = m_callbacks.find(refIdx);
	if (it == m_callbacks.end())
	{
		return KY_E_INVALIDARG;
	}
	it->second->holders.fetch_add(1);
	*newRefIdx = refIdx;
	return KY_S_OK;
}

result_t CallbackScriptRuntime::RemoveRef(int32_t refIdx)
{
	std::unique_ptr<Entry> removed;
	{
		std::lock_guard lock(m_mutex);
		auto it = m_callbacks.find(refIdx);
		if (it == m_callbacks.end())
		{
			return KY_E_INVALIDARG;
		}
		// fetch_sub yields the count before the subtraction. After two duplications the first
		// RemoveRef sees 2 and keeps the entry, the second sees 1 and erases it; an entry never
		// duplicated sees 0 and goes at once.
		if (it->second->holders.fetch_sub(1) <= 1)
		{
			removed = std::move(it->second);
			m_callbacks.erase(it);
		}
	}
	// Destroyed outside the lock: the callback's captures may call back in.
	return KY_S_OK;
}
}
