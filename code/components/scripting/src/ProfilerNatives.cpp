// The natives through which scripts of any runtime open and close their own
// profiler scopes and ask whether a recording runs. Each native keeps the
// profiler of the manager that was current at its first call for the rest of
// the process, so a later change of manager does not move its records.

#include "InitFunction.h"
#include "ProfilerComponent.h"
#include "ResourceManager.h"
#include "ScriptEngine.h"

#include <atomic>

namespace ky
{
namespace
{
// One kept profiler per native (Tag); null until a manager with a profiler
// is current. Racing first calls keep the same one and drop the extra
// reference.
template<typename Tag>
ProfilerComponent* KeptProfiler()
{
	static std::atomic<ProfilerComponent*> kept{nullptr};
	ProfilerComponent* profiler = kept.load(std::memory_order_acquire);
	if (profiler)
	{
		return profiler;
	}
	ResourceManager* manager = ResourceManager::GetCurrent(true);
	if (!manager || !manager->HasComponent<ProfilerComponent>())
	{
		return nullptr;
	}
	ProfilerComponent* found = manager->GetComponent<ProfilerComponent>().GetRef();
	found->AddRef();
	if (!kept.compare_exchange_strong(profiler, found, std::memory_order_acq_rel))
	{
		found->Release();
		return profiler;
	}
	return found;
}

struct EnterTag;
struct ExitTag;
struct RecordingTag;

void EnterScope(ScriptContext& context)
{
	const char* name = context.CheckArgument<const char*>(0);
	if (ProfilerComponent* profiler = KeptProfiler<EnterTag>())
	{
		profiler->EnterScope(name, 0);
	}
}

void ExitScope(ScriptContext&)
{
	if (ProfilerComponent* profiler = KeptProfiler<ExitTag>())
	{
		profiler->ExitScope(0);
	}
}

void IsRecording(ScriptContext& context)
{
	ProfilerComponent* profiler = KeptProfiler<RecordingTag>();
	context.SetResult<int32_t>(profiler && profiler->IsRecording() ? 1 : 0);
}
}

static InitFunction initFunction([] {
	ScriptEngine::RegisterNativeHandler("PROFILER_ENTER_SCOPE", &EnterScope);
	ScriptEngine::RegisterNativeHandler("PROFILER_EXIT_SCOPE", &ExitScope);
	ScriptEngine::RegisterNativeHandler("PROFILER_IS_RECORDING", &IsRecording);
	ConnectProfilerHooks();
});
}
