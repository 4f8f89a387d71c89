#include "ProcessAccessors.h"

#include <atomic>
#include <mutex>

namespace
{
std::atomic<IGameSpecToHooks*> g_hooks{nullptr};
std::atomic<GameWindowHandle> g_gameWindow{nullptr};

// Guards the current manifest; readers take their own reference.
std::mutex g_manifestMutex;
fwRefContainer<MinModeManifest> g_manifest;
}

extern "C" KY_EXPORT IGameSpecToHooks* GetHooksDll()
{
	return g_hooks;
}

extern "C" KY_EXPORT void SetHooksDll(IGameSpecToHooks* hooks)
{
	g_hooks = hooks;
}

extern "C" KY_EXPORT GameWindowHandle CoreGetGameWindow()
{
	return g_gameWindow;
}

extern "C" KY_EXPORT void CoreSetGameWindow(GameWindowHandle window)
{
	g_gameWindow = window;
}

fwRefContainer<MinModeManifest> CoreGetMinModeManifest()
{
	std::lock_guard lock(g_manifestMutex);
	return g_manifest;
}

void CoreSetMinModeManifest(const char* text)
{
	auto document = nlohmann::json::parse(text ? text : "", nullptr, /*allow_exceptions=*/false);
	fwRefContainer<MinModeManifest> manifest(
		new MinModeManifest(document.is_object() ? std::move(document) : nlohmann::json::object()));
	std::lock_guard lock(g_manifestMutex);
	g_manifest = manifest;
}
