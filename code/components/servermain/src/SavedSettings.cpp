#include "SavedSettings.h"

#include "ConfigurationFile.h"
#include "SettingsFileWriter.h"

#include "UvLoopManager.h"

#include "console/ConsoleContext.h"

#include <uv.h>

namespace ky
{
namespace
{
constexpr uint64_t kSaveCheckMs = 1000;

struct SaveTimer
{
	uv_timer_t handle;
	// The instance's context; instances live until the process ends.
	console::Context* context;
};
}

void RunSavedSettings(console::Context* context)
{
	if (auto text = ReadConfigurationFile(kSavedSettingsFile))
	{
		context->AddToBuffer(*text);
		context->ExecuteBuffer();
	}
}

void SaveChangedSettings(console::Context* context)
{
	context->SaveConfigurationIfNeeded(kSavedSettingsFile);
}

void StartSavingSettings(console::Context* context)
{
	// Only touched on svMain, so a plain flag suffices.
	static bool started = false;
	if (started)
	{
		return;
	}
	started = true;

	// Never destroyed: saving goes on until the process ends.
	static auto* writer = new SettingsFileWriter();
	console::SetConsoleWriter(writer);

	uv_loop_t* loop = Instance<net::UvLoopManager>::Get()->GetOrCreate("svMain")->GetLoop();
	auto* timer = new SaveTimer{{}, context};
	timer->handle.data = timer;
	uv_timer_init(loop, &timer->handle);
	// The first check saves at once, whether anything changed or not.
	uv_timer_start(
		&timer->handle, [](uv_timer_t* handle) { SaveChangedSettings(static_cast<SaveTimer*>(handle->data)->context); },
		0, kSaveCheckMs);
}
}
