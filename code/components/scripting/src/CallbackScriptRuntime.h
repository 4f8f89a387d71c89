#pragma once

// The pseudo-runtime behind "_kez_internal" references: a table of native
// callbacks by reference index. A callback entry counts its extra holders:
// a callback that was never duplicated goes with its first RemoveRef, one
// duplicated n times with the n-th. Its creator lets go with Release: a
// callback no script holds goes at once, any other with its holders'
// RemoveRefs.
//
// Threads: the table and the next index are guarded by m_mutex; callbacks
// run outside it on the calling thread.

#include "ResourceCallbackComponent.h"
#include "ScriptInterfaces.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace ky
{
// The instance id of the pseudo-runtime, "CBRT" in ASCII.
constexpr int32_t kCallbackRuntimeInstanceId = 0x43425254;

class CallbackScriptRuntime : public OMClass<CallbackScriptRuntime, IScriptRuntime, IScriptRefRuntime>
{
public:
	result_t Create(IScriptHost* scriptHost) override;
	result_t Destroy() override;
	void* GetParentObject() override;
	void SetParentObject(void* parentObject) override;
	int32_t GetInstanceId() override;

	result_t CallRef(int32_t refIdx, char* argsSerialized, uint32_t argsSize, IScriptBuffer** retval) override;
	result_t DuplicateRef(int32_t refIdx, int32_t* newRefIdx) override;
	result_t RemoveRef(int32_t refIdx) override;

	std::string CreateCallback(NativeCallback callback);
	void Release(int32_t refIdx);

	// Why the calling thread's last call of a callback here failed (what the
	// callback threw), empty when it did not; each call sets it anew, so the
	// host can hand the reason to the script that made the call.
	static const std::string& LastFailure();

private:
	struct Entry
	{
		std::atomic<int32_t> holders{0};
		NativeCallback callback;
	};

	// Owner: none; any thread, under m_mutex.
	std::recursive_mutex m_mutex;
	std::map<int32_t, std::unique_ptr<Entry>> m_callbacks;
	uint32_t m_nextIndex = 1;
};
}
