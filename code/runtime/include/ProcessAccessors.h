#pragma once

// Small process-wide values that belong to no other service. Each starts
// empty; nothing in the server stores a hooks interface, a game window or a
// min-mode manifest, but a host of the runtime may.

#include "KyExport.h"
#include "fwRefCountable.h"

#include <nlohmann/json.hpp>

// The game-hooks interface of a host that runs a game; opaque here.
class IGameSpecToHooks;

extern "C" KY_EXPORT IGameSpecToHooks* GetHooksDll();
extern "C" KY_EXPORT void SetHooksDll(IGameSpecToHooks* hooks);

// The game window, owner of fatal-error dialogs where a platform shows them.
// Linux has no window of the game's class to look for, so the getter only
// returns what was stored.
using GameWindowHandle = void*;
extern "C" KY_EXPORT GameWindowHandle CoreGetGameWindow();
extern "C" KY_EXPORT void CoreSetGameWindow(GameWindowHandle window);

// The settings of a min-mode game: the top-level object of the JSON text it
// was made from, or an empty object when that text was not a JSON object.
class KY_EXPORT MinModeManifest : public fwRefCountable
{
public:
	explicit MinModeManifest(nlohmann::json object) : m_object(std::move(object)) {}

	const nlohmann::json& GetObject() const { return m_object; }

private:
	nlohmann::json m_object;
};

// Empty until a manifest is set; any thread may call either.
KY_EXPORT fwRefContainer<MinModeManifest> CoreGetMinModeManifest();
KY_EXPORT void CoreSetMinModeManifest(const char* text);
